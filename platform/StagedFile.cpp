#include "platform/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace {

constexpr int kNameTries = 100;

std::string randomLetters(size_t count) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string letters;
    for (size_t i = 0; i < count; ++i) letters += kLetters[pick(random)];
    return letters;
}

std::string errorText(int error) { return std::strerror(error); }

}  // namespace

StagedFile::StagedFile(StagedFile&& other) noexcept
    : final_(std::move(other.final_)), path_(std::move(other.path_)), failure_(std::move(other.failure_)),
      temporary_(std::move(other.temporary_)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        final_ = std::move(other.final_);
        path_ = std::move(other.path_);
        failure_ = std::move(other.failure_);
        temporary_ = std::move(other.temporary_);
    }
    return *this;
}

int StagedFile::fail(const std::string& why) {
    failure_ = why;
    return -1;
}

int StagedFile::create(const std::string& finalPath) {
    discard();
    final_ = finalPath;
    path_.clear();
    failure_.clear();
    struct stat st;
    // lstat: a link at the name is replaced, so where it leads does not matter.
    if (::lstat(finalPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(finalPath + " is a folder");
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return fail(finalPath + " is a FIFO or socket");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            const int fd = ::open(finalPath.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return fail("cannot open " + finalPath + ": " + errorText(errno));
            path_ = finalPath;
            return fd;
        }
        // As a file opened for writing would be: one the user made read-only stays.
        if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, finalPath.c_str(), W_OK, AT_EACCESS) != 0)
            return fail("cannot write " + finalPath + ": " + errorText(errno));
    } else if (errno != ENOENT) {
        return fail("cannot write " + finalPath + ": " + errorText(errno));
    }
    std::string candidate;
    for (int i = 0; i < kNameTries; ++i) {
        candidate = finalPath + ".~" + randomLetters(6) + kSuffix;
        const int fd = temporary_.create(candidate);
        if (fd >= 0) {
            path_ = candidate;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    return fail("cannot create " + candidate + " to write " + finalPath + " into: " + errorText(errno));
}

std::FILE* StagedFile::openStream(const std::string& finalPath) {
    const int fd = create(finalPath);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        fail("cannot open " + path_ + ": " + errorText(errno));
        ::close(fd);
        discard();
    }
    return stream;
}

bool StagedFile::end(std::FILE*& stream, bool keep) {
    if (stream) {
        const bool closed = std::fclose(stream) == 0;
        if (!closed) fail("writing " + path_ + " failed: " + errorText(errno));
        keep = keep && closed;
        stream = nullptr;
    }
    if (keep) return commit();
    discard();
    return false;
}

bool StagedFile::commit() {
    if (!temporary_.made()) return !path_.empty();  // a device, written itself
    // Only the file this run wrote takes the name, never one put in its place.
    if (!temporary_.inPlace()) {
        fail(path_ + " is no longer the file this run wrote");
        temporary_.forget();
        return false;
    }
    struct stat st;
    // A device put at the name since is never replaced.
    if (::lstat(final_.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        fail(final_ + " is a device");
        discard();
        return false;
    }
    if (std::rename(path_.c_str(), final_.c_str()) != 0) {
        fail("cannot rename " + path_ + " to " + final_ + ": " + errorText(errno));
        discard();
        return false;
    }
    temporary_.forget();
    path_ = final_;
    return true;
}

void StagedFile::discard() {
    if (!temporary_.made()) return;
    temporary_.remove();
    path_.clear();
}

bool StagedFile::canCommit() {
    if (!temporary_.made()) return !path_.empty();  // a device, written itself
    if (!temporary_.inPlace()) {
        failure_ = path_ + " is no longer the file this run wrote";
        return false;
    }
    struct stat st;
    if (::lstat(final_.c_str(), &st) == 0) {
        const char* what = S_ISDIR(st.st_mode)                          ? " is a folder"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? " is a device"
                                                                        : nullptr;
        if (what) {
            failure_ = final_ + what;
            return false;
        }
    } else if (errno != ENOENT) {
        failure_ = "cannot reach " + final_ + ": " + errorText(errno);
        return false;
    }
    const size_t slash = final_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : final_.substr(0, slash);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        failure_ = "cannot write " + final_ + " into its folder: " + errorText(errno);
        return false;
    }
    return true;
}
