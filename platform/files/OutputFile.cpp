#include "platform/files/OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

OutputFile::~OutputFile() {
    writers_.close();
    if (stream_ >= 0) ::close(stream_);
}

bool OutputFile::open(const std::string& path) {
    if (!target_.resolve(path)) {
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
    // Write-back errors show only here.
    if (!target_.isStream() && fd_ >= 0 && ::fsync(fd_) != 0) {
        failure_ = "writing " + target_.shown() + " to the disk failed: " + std::strerror(errno);
        return false;
    }
    return true;
}
