#include "platform/files/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>

#include "platform/PathText.h"
#include "platform/Reporter.h"
#include "platform/SameFile.h"
#include "platform/files/KeptAttributes.h"
#include "platform/files/OutputTarget.h"

namespace {

constexpr int kNameTries = 100;
constexpr size_t kRandomLetters = 6;

std::atomic<bool> namedOnly{false};

std::string randomLetters(size_t count) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string letters;
    for (size_t i = 0; i < count; ++i) letters += kLetters[pick(random)];
    return letters;
}

// The file system cannot make a file without a name (EISDIR: a kernel that
// does not know O_TMPFILE takes the folder itself).
bool unnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The mode a new file gets, 0666 less the process's umask. Read from /proc:
// umask() would have to set it to read it, under the other threads' feet.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0644;
}

}  // namespace

std::string temporaryNameBeside(int folder, const std::string& name) {
    const long most = fpathconf(folder, _PC_NAME_MAX);
    const size_t longest = most > 0 ? static_cast<size_t>(most) : NAME_MAX;
    const std::string added = ".~" + randomLetters(kRandomLetters) + ReplacingFile::kSuffix;
    std::string kept = name;
    if (kept.size() + added.size() > longest) {
        size_t keep = longest > added.size() ? longest - added.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(kept[keep]) & 0xC0) == 0x80) --keep;
        kept.resize(keep);
    }
    return kept + added;
}

void ReplacingFile::alwaysNamed(bool named) { namedOnly = named; }

ReplacingFile::~ReplacingFile() {
    dropName();
    if (fd_ >= 0) ::close(fd_);
}

bool ReplacingFile::make(const OutputTarget& target, std::string* failure) {
    folder_ = target.folder();
    if (!namedOnly) fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0 && (namedOnly || unnamedUnsupported(errno)) && !makeNamed(target.name())) {
        *failure = "cannot create " + temporary_ + " to write " + target.shown() + " into: " + std::strerror(errno);
        return false;
    }
    if (fd_ < 0) {
        *failure = "cannot create a file to write " + target.shown() + " into: " + std::strerror(errno);
        return false;
    }
    if (target.kind() != TargetKind::FileToReplace) {
        // A named file was made owner-only, so that nobody else opened it before it had its mode.
        if (!temporary_.empty() && fchmod(fd_, newFileMode()) != 0) {
            *failure = "cannot give " + target.shown() + " its mode: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // What the user gave the file stays: its owner and group where we may
    // set them (root may; a user may give a group of theirs), then its
    // mode, which a change of owner may have cut, then its ACL and
    // attributes, before it has a name anyone else could open.
    const struct stat& old = target.found();
    struct stat now;
    if (fstat(fd_, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(fd_, old.st_uid, old.st_gid) != 0)
        (void)fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    if (fchmod(fd_, old.st_mode & 07777) != 0) {
        *failure = "cannot give the mode of " + target.shown() + " to its new content: " + std::strerror(errno);
        return false;
    }
    const std::string lost = copyKeptAttributes(folder_, target.name(), old, fd_);
    if (!lost.empty())
        reportLine("%s: the new file could not keep what the old one had: %s\n", target.shown().c_str(),
                   lost.c_str());
    return true;
}

bool ReplacingFile::makeNamed(const std::string& beside) {
    for (int i = 0; i < kNameTries; ++i) {
        temporary_ = temporaryNameBeside(folder_, beside);
        fd_ = ::openat(folder_, temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) return true;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    fd_ = -1;
    errno = error;
    return false;
}

bool ReplacingFile::nameBeside(const std::string& name) {
    if (!temporary_.empty()) return true;
    const std::string self = descriptorPath(fd_);
    for (int i = 0; i < kNameTries; ++i) {
        const std::string candidate = temporaryNameBeside(folder_, name);
        // Through /proc, as a file without a name takes one; AT_EMPTY_PATH
        // needs a privilege, but no /proc.
        int linked = ::linkat(AT_FDCWD, self.c_str(), folder_, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) linked = ::linkat(fd_, "", folder_, candidate.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            temporary_ = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacingFile::isAt(const std::string& name) const {
    struct stat there, held;
    return fd_ >= 0 && fstatat(folder_, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd_, &held) == 0 &&
           S_ISREG(there.st_mode) && sameFile(there, held);
}

bool ReplacingFile::dropName() {
    const bool dropped = temporary_.empty() || !isAt(temporary_) || ::unlinkat(folder_, temporary_.c_str(), 0) == 0;
    temporary_.clear();
    return dropped;
}
