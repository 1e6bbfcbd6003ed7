#pragma once
// A run's outputs, which take their names together or not at all. Each is
// synced before it takes its name and the folders after; a commit on the
// same folder by another run waits for this one (an advisory lock on the
// folder), so that runs on the same names each leave a whole set.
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
    // keeping what it had. The set is empty after.
    bool commit();
    // Drops every output; the names keep what they had.
    void clear() { files_.clear(); }
    const std::string& failure() const { return failure_; }

private:
    struct Placed;
    bool place(OutputFile& file, Placed* placed);
    static void undo(Placed& placed);
    bool fail(const std::string& why);

    std::vector<std::unique_ptr<OutputFile>> files_;
    std::string failure_;
};
