#include "platform/MadeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

MadeFile::MadeFile(const MadeFile& other) : path_(other.path_) {
    if (other.hold_ >= 0) hold_ = fcntl(other.hold_, F_DUPFD_CLOEXEC, 0);
}

MadeFile& MadeFile::operator=(const MadeFile& other) {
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    hold_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (hold_ < 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return -1;
    }
    path_ = path;
    return fd;
}

bool MadeFile::remove() {
    bool removed = false;
    struct stat there, held;
    // lstat: a link put in its place is not followed.
    if (hold_ >= 0 && ::lstat(path_.c_str(), &there) == 0 && fstat(hold_, &held) == 0 && S_ISREG(there.st_mode) &&
        there.st_dev == held.st_dev && there.st_ino == held.st_ino)
        removed = ::unlink(path_.c_str()) == 0;
    forget();
    return removed;
}

void MadeFile::forget() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    path_.clear();
}

bool claimOutputPath(const std::string& path, MadeFile* made) {
    made->forget();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
    if (errno != ENOENT) return false;
    const int fd = made->create(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::FILE* openOutputStream(const std::string& path, MadeFile* made) {
    std::FILE* file = claimOutputPath(path, made) ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!file) made->remove();
    return file;
}
