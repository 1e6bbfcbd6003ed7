/*
 * Creates a private temporary folder that user 65534 may enter and read, copies the driver into
 * it, and removes the whole tree when the area is destroyed. Commands run through setpriv with
 * that user's uid and gid and no supplementary groups; switching needs root, which available()
 * checks.
 */
#include "support/OtherUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

OtherUserArea::OtherUserArea() {
    std::string templ = (fs::temp_directory_path() / "other-userXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the writable string buffer and creates the folder
    // with mode 0700.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    // The other user may pass through and read it, not write it.
    if (chmod(path_.c_str(), 0755) != 0) throw std::runtime_error("cannot open " + path_ + " to others");
    // copy_file throws if the copy fails.
    fs::copy_file(driverPath(), driver());
    if (chmod(driver().c_str(), 0755) != 0) throw std::runtime_error("cannot make " + driver() + " runnable");
}

OtherUserArea::~OtherUserArea() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path_, ec);
}

bool OtherUserArea::available() { return geteuid() == 0; }

std::string OtherUserArea::ownFolder(const std::string& name) const {
    const std::string folder = file(name);
    // The folder is given to kUid as both owner and group.
    if (mkdir(folder.c_str(), 0755) != 0 || chown(folder.c_str(), kUid, kUid) != 0)
        throw std::runtime_error("cannot make " + folder + " for the other user");
    return folder;
}

CommandResult OtherUserArea::run(const std::vector<std::string>& argv) const {
    const std::string id = std::to_string(kUid);
    // setpriv switches real and effective ids and drops the supplementary groups inherited from
    // the test process.
    std::vector<std::string> as = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    as.insert(as.end(), argv.begin(), argv.end());
    return runCommand(as);
}
