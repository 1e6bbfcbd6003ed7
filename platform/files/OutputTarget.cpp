#include "platform/files/OutputTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Reporter.h"

namespace {

constexpr int kMostLinks = 40;                  // as the kernel follows
constexpr size_t kLongestLinkText = 1u << 20;  // far beyond any path the kernel takes

std::string errorText(int error) { return std::strerror(error); }

bool isDevice(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode); }
bool isStreamFile(const struct stat& st) { return isDevice(st) || S_ISFIFO(st.st_mode); }

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A folder and a name in it, as path splits into them ("." for a bare name).
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// What the kernel's fs.protected_symlinks allows: in a sticky folder that
// every user may write, a link is followed only when it is the user's own
// or the folder's owner's, so that no other user's link leads us elsewhere.
bool linkMayBeFollowed(int folder, const struct stat& link) {
    struct stat st;
    if (fstat(folder, &st) != 0) return false;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

// The text of the link name in folder, whole: a text that filled the
// buffer may have been cut, so it is read again into a larger one.
bool readLink(int folder, const std::string& name, size_t sizeHint, std::string* text) {
    for (size_t size = std::max<size_t>(sizeHint + 1, 256); size <= kLongestLinkText; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t got = ::readlinkat(folder, name.c_str(), buffer.data(), size);
        if (got < 0) return false;
        if (static_cast<size_t>(got) < size) {
            text->assign(buffer.data(), static_cast<size_t>(got));
            return true;
        }
    }
    errno = ENAMETOOLONG;
    return false;
}

}  // namespace

OutputTarget::~OutputTarget() { reset(); }

OutputTarget::OutputTarget(OutputTarget&& other) noexcept { *this = std::move(other); }

OutputTarget& OutputTarget::operator=(OutputTarget&& other) noexcept {
    if (this != &other) {
        reset();
        kind_ = other.kind_;
        folder_ = std::exchange(other.folder_, -1);
        stream_ = std::exchange(other.stream_, -1);
        name_ = std::move(other.name_);
        shown_ = std::move(other.shown_);
        failure_ = std::move(other.failure_);
        found_ = other.found_;
    }
    return *this;
}

void OutputTarget::reset() {
    closeIfOpen(folder_);
    closeIfOpen(stream_);
    kind_ = TargetKind::NewFile;
    name_.clear();
    failure_.clear();
    found_ = {};
}

int OutputTarget::takeStream() { return std::exchange(stream_, -1); }

bool OutputTarget::fail(const std::string& why) {
    failure_ = why;
    closeIfOpen(stream_);
    return false;
}

bool OutputTarget::openFolder(int from, const std::string& path) {
    int fd = ::openat(from, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be passed but not listed still holds the output.
    if (fd < 0 && errno == EACCES) fd = ::openat(from, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail("cannot reach the folder of " + shown_ + ": " + errorText(errno));
    closeIfOpen(folder_);
    folder_ = fd;
    return true;
}

bool OutputTarget::openStream(int at, const std::string& name, bool throughLink) {
    // Never a wait for a reader, never the program's controlling terminal.
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW);
    stream_ = ::openat(at, name.c_str(), flags);
    if (stream_ < 0) {
        if (errno == ENXIO) return fail(shown_ + ": no program reads this pipe");
        return fail("cannot open " + shown_ + ": " + errorText(errno));
    }
    // What was opened is what was looked at: a device or FIFO still.
    struct stat st;
    if (fstat(stream_, &st) != 0 || !isStreamFile(st)) return fail(shown_ + " is no longer a device or FIFO");
    const int now = fcntl(stream_, F_GETFL);
    if (now < 0 || fcntl(stream_, F_SETFL, now & ~O_NONBLOCK) != 0)
        return fail("cannot open " + shown_ + ": " + errorText(errno));
    kind_ = isDevice(st) ? TargetKind::Device : TargetKind::Fifo;
    found_ = st;
    return true;
}

bool OutputTarget::followLink() {
    struct stat link;
    std::string text;
    if (fstatat(folder_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !readLink(folder_, name_, static_cast<size_t>(link.st_size), &text))
        return fail("cannot follow the link " + shown_ + ": " + errorText(errno));
    if (text.empty()) return fail("cannot follow the link " + shown_ + ": " + errorText(ENOENT));
    auto [folder, name] = splitPath(text);
    if (name.empty() || name == "." || name == "..") return fail(shown_ + " is a folder");
    if (!openFolder(text[0] == '/' ? AT_FDCWD : folder_, folder)) return false;
    name_ = name;
    return true;
}

bool OutputTarget::resolve(const std::string& path, Use use) {
    reset();
    shown_ = path;
    auto [folder, name] = splitPath(path);
    if (path.empty()) return fail("no output file was named");
    if (name.empty() || name == "." || name == "..") return fail(path + " is a folder");
    name_ = name;
    if (!openFolder(AT_FDCWD, folder)) return false;
    for (int links = 0;; ++links) {
        struct stat st;
        if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return fail("cannot reach " + shown_ + ": " + errorText(errno));
            kind_ = TargetKind::NewFile;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (links == kMostLinks) return fail("cannot follow the link " + shown_ + ": " + errorText(ELOOP));
            if (!linkMayBeFollowed(folder_, st))
                return fail(shown_ + " is a link of another user in a folder shared by every user: not followed");
            // A device, FIFO or pipe where it leads is opened through it (one
            // of /proc's links to a pipe has no path to follow by hand).
            struct stat end;
            if (fstatat(folder_, name_.c_str(), &end, 0) == 0 && isStreamFile(end)) {
                if (use == Use::Write) return openStream(folder_, name_, true);
                kind_ = isDevice(end) ? TargetKind::Device : TargetKind::Fifo;
                found_ = end;
                return true;
            }
            if (!followLink()) return false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) return fail(shown_ + " is a folder");
        if (S_ISSOCK(st.st_mode)) return fail(shown_ + " is a socket");
        if (isStreamFile(st)) {
            if (use == Use::Write) return openStream(folder_, name_, false);
            kind_ = isDevice(st) ? TargetKind::Device : TargetKind::Fifo;
            found_ = st;
            return true;
        }
        kind_ = TargetKind::FileToReplace;
        found_ = st;
        // As a file opened for writing would be: one the user made read-only stays.
        if (use == Use::Write && faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0)
            return fail("cannot write " + shown_ + ": " + errorText(errno));
        break;
    }
    if (use == Use::KindOnly) return true;
    if (faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const std::string why = errorText(errno);
        if (kind_ == TargetKind::NewFile) return fail("cannot create " + shown_ + ": " + why);
        return fail("cannot replace " + shown_ + ": its folder may not be written (" + why +
                    "), and a file is replaced by a new one made beside it");
    }
    if (kind_ == TargetKind::FileToReplace && found_.st_nlink > 1)
        reportLine("%s has other names (hard links): they keep the old content, only this name gets the new\n",
                   shown_.c_str());
    return true;
}
