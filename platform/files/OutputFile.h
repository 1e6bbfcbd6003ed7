#pragma once
// One output of a run: its target, resolved once, and the file written for
// it (the file that replaces what is at the name, or the device or FIFO
// itself), with the writers over it. Nothing here opens the name again.
#include <cstdio>
#include <string>

#include "platform/files/FileWriters.h"
#include "platform/files/OutputTarget.h"
#include "platform/files/ReplacingFile.h"

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Resolves path for use (Write or FileOnly) and makes what is written
    // for it; false with failure() set. Nothing at the name changes before
    // the commit.
    bool open(const std::string& path, OutputTarget::Use use = OutputTarget::Use::Write);

    std::FILE* stream() { return writers_.stream(); }
    AVIOContext* avio() { return writers_.avio(); }
    int descriptor() const { return fd_; }
    // Where the output starts in descriptor() (a descriptor of the program's
    // own is written from where it stood); -1 where it cannot be gone back to.
    int64_t startOffset() const { return writers_.start(); }
    const OutputTarget& target() const { return target_; }
    // The file that takes the name at the commit; null for a device or FIFO.
    ReplacingFile* replacing() { return target_.isStream() ? nullptr : &replacing_; }

    // Flushes and closes the writers; false, with failure() set and the
    // system's reason, when anything written did not reach the file.
    bool close();
    // close, then the data on the disk (a device, FIFO or pipe: close only).
    bool sync();
    const std::string& failure() const { return failure_; }

private:
    OutputTarget target_;
    ReplacingFile replacing_;
    FileWriters writers_;
    int stream_ = -1;  // a device or FIFO's descriptor
    int fd_ = -1;
    std::string failure_;
};
