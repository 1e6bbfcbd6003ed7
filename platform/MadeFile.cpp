/*
 * Makes a file only where nothing exists and keeps a second descriptor on it. inPlace and remove
 * compare the path's lstat with the held descriptor's fstat, and remove unlinks only on a match.
 * Copies duplicate the held descriptor, moves hand it over, and forget closes it and keeps the
 * file.
 */
#include "platform/MadeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

MadeFile::MadeFile(const MadeFile& other) : path_(other.path_) {
    // If the duplicate fails, hold_ stays -1 and the copy holds nothing.
    if (other.hold_ >= 0) hold_ = fcntl(other.hold_, F_DUPFD_CLOEXEC, 0);
}

MadeFile& MadeFile::operator=(const MadeFile& other) {
    // The copy is built first and then moved in, and the move assignment closes the old
    // descriptor.
    if (this != &other) *this = MadeFile(other);
    return *this;
}

MadeFile::MadeFile(MadeFile&& other) noexcept : path_(std::move(other.path_)), hold_(other.hold_) {
    other.hold_ = -1;
    other.path_.clear();
}

MadeFile& MadeFile::operator=(MadeFile&& other) noexcept {
    if (this != &other) {
        forget();
        path_ = std::move(other.path_);
        hold_ = other.hold_;
        other.hold_ = -1;
        other.path_.clear();
    }
    return *this;
}

int MadeFile::create(const std::string& path) {
    forget();
    // O_EXCL fails with EEXIST on any existing name, links included, so a found file is never
    // taken.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // The held duplicate keeps the identity however the caller uses or closes the returned
    // descriptor.
    hold_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (hold_ < 0) {
        // Saved because close and unlink may change errno.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return -1;
    }
    path_ = path;
    return fd;
}

bool MadeFile::inPlace() const {
    struct stat there, held;
    // lstat: a link put in its place is not followed.
    return hold_ >= 0 && ::lstat(path_.c_str(), &there) == 0 && fstat(hold_, &held) == 0 && S_ISREG(there.st_mode) &&
           there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

bool MadeFile::remove() {
    // Unlinks only when the name still leads to the file made.
    const bool removed = inPlace() && ::unlink(path_.c_str()) == 0;
    forget();
    return removed;
}

void MadeFile::forget() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    path_.clear();
}
