/*
 * Ties a resolved target to the descriptor written for it: a device or FIFO's own descriptor, or
 * that of the file that will replace the name. FileWriters is attached to it either way. close
 * turns the writers' first errno into a message, and sync adds the disk sync, preferring the error
 * the background writeback already saw.
 */
#include "platform/files/OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/CommitCalls.h"
#include "platform/files/DiskSync.h"

OutputFile::~OutputFile() {
    writers_.close();
    // Only a device or FIFO's descriptor is closed here; the replacing file's descriptor is left
    // to replacing_.
    if (stream_ >= 0) ::close(stream_);
}

bool OutputFile::open(const std::string& path, OutputTarget::Use use) {
    if (!target_.resolve(path, use)) {
        failure_ = target_.failure();
        return false;
    }
    if (target_.isStream()) {
        stream_ = fd_ = target_.takeStream();
    } else if (replacing_.make(target_, &failure_)) {
        fd_ = replacing_.descriptor();
    } else {
        return false;
    }
    writers_.attach(fd_);
    return true;
}

bool OutputFile::close() {
    const int error = writers_.close();
    if (error) failure_ = "writing " + target_.shown() + " failed: " + std::strerror(error);
    return !error;
}

bool OutputFile::sync() {
    if (!close()) return false;
    // Write-back errors show only in a sync, on the way or here; a
    // descriptor of the program's own may be a file too.
    const bool onDisk = !target_.isStream() || S_ISREG(target_.found().st_mode);
    // A pipe, a device or the None setting needs no sync, so close alone decides the result.
    if (!onDisk || fd_ < 0 || diskSync() == DiskSync::None) return true;
    const int error = writers_.diskError() ? writers_.diskError() : commit_calls::syncFile(fd_) != 0 ? errno : 0;
    if (error) {
        failure_ = "writing " + target_.shown() + " to the disk failed: " + std::strerror(error);
        return false;
    }
    return true;
}
