#pragma once
// A run's outputs, which take their names together or not at all. Each is
// synced before it takes its name and the folders after; a commit on the
// same folder by another run of the user waits for this one (a lock of the
// user's own, which no other user can take), so that runs on the same
// names each leave a whole set.
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/OutputFile.h"

class OutputSet {
public:
    OutputSet() = default;
    // What was not committed goes: the names keep what they had.
    ~OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Resolves and opens every path, in order (for use: Write or FileOnly);
    // false, with failure() naming the output, when one cannot be written.
    bool open(const std::vector<std::string>& paths, OutputTarget::Use use = OutputTarget::Use::Write);
    size_t size() const { return files_.size(); }
    OutputFile& operator[](size_t i) { return *files_[i]; }
    const OutputFile& operator[](size_t i) const { return *files_[i]; }

    // Closes and syncs every output, then puts each file in its place: all
    // of them, or, when one cannot be (or a sync fails), none, every name
    // keeping what it had. The set is empty after. Where putting them back
    // fails too, failure() says which name holds what and where an old
    // file is kept.
    bool commit();
    // From another thread: a commit waiting for another run's to end gives
    // up and fails, every name keeping what it had.
    void abandonWait() { abandon_ = true; }
    // Drops every output; the names keep what they had.
    void clear() { files_.clear(); }
    const std::string& failure() const { return failure_; }

private:
    struct Placed;
    bool place(OutputFile& file, Placed* placed);
    int putAside(int folder, const std::string& temporary, const std::string& name, const struct stat& there,
                 Placed* placed);
    std::string undo(std::vector<Placed>& placed);
    void dropOldFiles(std::vector<Placed>& placed);
    bool fail(const std::string& why);

    std::vector<std::unique_ptr<OutputFile>> files_;
    std::string failure_;
    std::atomic<bool> abandon_{false};
};
