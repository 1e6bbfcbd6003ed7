#pragma once
// Commands run as another user (nobody, 65534), for what only the modes
// of files and folders decide. That user may not reach the checkout or the
// build (under /root, 0700, say): its commands and files live in a private
// folder of the system's temporary folder, with the driver copied in (it
// needs only the system's libraries).
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TestFiles.h"

class OtherUserArea {
public:
    static constexpr uid_t kUid = 65534;

    // The folder (0755, the test's own) and the driver in it.
    OtherUserArea();
    ~OtherUserArea();
    OtherUserArea(const OtherUserArea&) = delete;
    OtherUserArea& operator=(const OtherUserArea&) = delete;

    // Whether commands can switch user here (only root may).
    static bool available();

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The driver copy, as the other user runs it.
    std::string driver() const { return file("driver"); }
    // A folder in the area that the other user owns.
    std::string ownFolder(const std::string& name) const;
    // argv (its first word the driver(), or any program) run as the other user.
    CommandResult run(const std::vector<std::string>& argv) const;

private:
    std::string path_;
};
