/*
 * Turns an output path into an open folder descriptor and a final name. The path is walked one
 * part at a time with fstatat and openat, each relative to the folder reached so far, so every
 * link is checked before it is followed: its owner in shared sticky folders, the running count of
 * links, and whether it is a /proc link. A link's text is put at the front of the queue of parts
 * still to walk. The walk ends in one of four ways: a new name, a writable file to replace, a
 * device or FIFO opened in place, or a duplicate of one of the program's own descriptors. Each
 * failure goes through fail(), which records a message and closes any open stream.
 */
#include "platform/files/OutputTarget.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/Reporter.h"
#include "platform/SameFile.h"

namespace {

// The count runs over the whole walk, including links met inside link texts, so the 41st link
// followed fails with ELOOP.
constexpr int kMostLinks = 40;                  // as the kernel follows
constexpr size_t kLongestLinkText = 1u << 20;  // far beyond any path the kernel takes

std::string errorText(int error) { return std::strerror(error); }

bool isDevice(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode); }
bool isStreamFile(const struct stat& st) { return isDevice(st) || S_ISFIFO(st.st_mode); }

// Setting -1 makes a second call harmless. It also means the negative AT_FDCWD is never passed to
// close.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Puts the parts of path before rest. A path that ends in "/" ends in an
// empty part, which names a folder.
void prependParts(const std::string& path, std::deque<std::string>* rest) {
    // Runs of slashes give no parts, and only the final part can be empty. For example, "a//b/"
    // gives "a", "b", "" and "/x" gives "x". The parts go in front, in order, so a link's text is
    // walked before what followed the link.
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at || slash == std::string::npos) parts.push_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    rest->insert(rest->begin(), parts.begin(), parts.end());
}

bool onProc(int folder) {
    struct statfs fs;
    return fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Whether folder is this process's own descriptor folder in /proc, whose
// names (/dev/stdout, /dev/fd/N lead there) are its descriptors.
bool isOwnDescriptorFolder(int folder) {
    // Compares device and inode with what /proc/self/fd and /proc/thread-self/fd resolve to, so
    // /dev/fd reached through links is recognised as well.
    struct stat held;
    if (!onProc(folder) || fstat(folder, &held) != 0) return false;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat st;
        if (::stat(own, &st) == 0 && sameFile(st, held)) return true;
    }
    return false;
}

// The text of the link name in folder, whole: a text that filled the
// buffer may have been cut, so it is read again into a larger one.
bool readLink(int folder, const std::string& name, size_t sizeHint, std::string* text) {
    // The +1 means a read that comes back shorter than the buffer proves the text was not cut. For
    // an st_size of 10 the buffer is 256 and a read of 10 is final. Links whose st_size is too
    // small double the buffer: 256, 512, and so on up to kLongestLinkText.
    for (size_t size = std::max<size_t>(sizeHint + 1, 256); size <= kLongestLinkText; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t got = ::readlinkat(folder, name.c_str(), buffer.data(), size);
        if (got < 0) return false;
        if (static_cast<size_t>(got) < size) {
            text->assign(buffer.data(), static_cast<size_t>(got));
            return true;
        }
    }
    // The loop gave up without a failing call, so errno has to be set here for the message.
    errno = ENAMETOOLONG;
    return false;
}

}  // namespace

OutputTarget::~OutputTarget() { reset(); }

OutputTarget::OutputTarget(OutputTarget&& other) noexcept { *this = std::move(other); }

// std::exchange leaves -1 in other, so its destructor does not close descriptors that now belong
// to this object.
OutputTarget& OutputTarget::operator=(OutputTarget&& other) noexcept {
    if (this != &other) {
        reset();
        kind_ = other.kind_;
        folder_ = std::exchange(other.folder_, -1);
        stream_ = std::exchange(other.stream_, -1);
        name_ = std::move(other.name_);
        shown_ = std::move(other.shown_);
        walked_ = std::move(other.walked_);
        failure_ = std::move(other.failure_);
        found_ = other.found_;
    }
    return *this;
}

// shown_ is left as it is, because resolve() sets it right after.
void OutputTarget::reset() {
    closeIfOpen(folder_);
    closeIfOpen(stream_);
    kind_ = TargetKind::NewFile;
    name_.clear();
    walked_.clear();
    failure_.clear();
    found_ = {};
}

// After this call the caller owns the descriptor, and neither reset() nor the destructor will
// close it.
int OutputTarget::takeStream() { return std::exchange(stream_, -1); }

// folder_ stays open while the stream is closed, so a failed target holds no writable descriptor.
bool OutputTarget::fail(const std::string& why) {
    failure_ = why;
    closeIfOpen(stream_);
    return false;
}

// Used only for messages. For example, "" with "a" gives "a", "/" with "etc" gives "/etc", and
// "/etc" with "x" gives "/etc/x".
std::string OutputTarget::joined(const std::string& name) const {
    if (walked_.empty()) return name;
    return walked_ == "/" ? "/" + name : walked_ + "/" + name;
}

// The new folder is opened relative to the current one before that one is closed. On failure
// folder_ is unchanged. follow=false adds O_NOFOLLOW, so a link swapped in after the fstatat check
// is refused.
bool OutputTarget::enterFolder(const std::string& name, bool follow) {
    const int nofollow = follow ? 0 : O_NOFOLLOW;
    int fd = ::openat(folder_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | nofollow);
    // A folder that may be passed but not listed still holds the output.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folder_, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | nofollow);
    if (fd < 0) return fail("cannot reach the folder of " + shown_ + ": " + errorText(errno));
    closeIfOpen(folder_);
    folder_ = fd;
    return true;
}

// This is the kernel's protected_symlinks test. Outside shared folders, every link is followed.
bool OutputTarget::mayFollow(const std::string& name, const struct stat& link) {
    struct stat folder;
    if (fstat(folder_, &folder) != 0) return fail("cannot reach the folder of " + shown_ + ": " + errorText(errno));
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (!shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid) return true;
    const std::string where = joined(name);
    return fail(where + " is a link of another user in a folder shared by every user: not followed" +
                (where == shown_ ? std::string() : " (" + shown_ + " leads through it)"));
}

// An empty link text is refused with ENOENT, as the kernel does. The caller then reads text[0]
// safely.
bool OutputTarget::readLinkText(const std::string& name, const struct stat& link, std::string* text) {
    if (!readLink(folder_, name, static_cast<size_t>(link.st_size), text))
        return fail("cannot follow the link " + joined(name) + ": " + errorText(errno));
    if (text->empty()) return fail("cannot follow the link " + joined(name) + ": " + errorText(ENOENT));
    return true;
}

// FileOnly is refused before anything is opened. KindOnly records the kind and stat without
// opening anything.
bool OutputTarget::openStream(const std::string& name, const struct stat& st, bool throughLink, Use use) {
    if (use == Use::FileOnly) return fail(shown_ + " is a device or FIFO, where only a file may be written");
    kind_ = isDevice(st) ? TargetKind::Device : TargetKind::Fifo;
    found_ = st;
    if (use == Use::KindOnly) return true;
    // Never a wait for a reader, never the program's controlling terminal.
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW);
    // Without O_NONBLOCK, opening a FIFO that has no reader would block. With it, the open fails
    // at once with ENXIO.
    stream_ = ::openat(folder_, name.c_str(), flags);
    if (stream_ < 0) {
        if (errno == ENXIO) return fail(shown_ + ": no program reads this pipe");
        return fail("cannot open " + shown_ + ": " + errorText(errno));
    }
    // What was opened is what was looked at: a device or FIFO still.
    struct stat now;
    // The name could have been replaced between fstatat and openat. Checking the open descriptor
    // catches that.
    if (fstat(stream_, &now) != 0 || !isStreamFile(now)) return fail(shown_ + " is no longer a device or FIFO");
    const int mode = fcntl(stream_, F_GETFL);
    // O_NONBLOCK is cleared here, so the writes that follow block as callers expect.
    if (mode < 0 || fcntl(stream_, F_SETFL, mode & ~O_NONBLOCK) != 0)
        return fail("cannot open " + shown_ + ": " + errorText(errno));
    kind_ = isDevice(now) ? TargetKind::Device : TargetKind::Fifo;
    found_ = now;
    return true;
}

bool OutputTarget::openDescriptor(const std::string& name, Use use) {
    // The descriptor itself, not the file behind it: what the shell opened
    // to append is appended to, a file is written from where it stands.
    const bool digits = !name.empty() && name.size() < 10 &&
                        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The limit of fewer than 10 digits keeps std::stoi within int range. For example, "1" gives
    // 1, while "x1" gives -1, and then F_GETFL fails.
    const int fd = digits ? std::stoi(name) : -1;
    struct stat st;
    const int mode = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (mode < 0 || fstat(fd, &st) != 0) return fail(shown_ + ": the program has no descriptor " + name + " open");
    if (S_ISDIR(st.st_mode)) return fail(shown_ + " is a folder");
    const int access = mode & O_ACCMODE;
    if ((mode & O_PATH) || (access != O_WRONLY && access != O_RDWR))
        return fail("cannot write " + shown_ + ": the program's descriptor " + name + " is not open for writing");
    if (use == Use::FileOnly)
        return fail(shown_ + " is one of the program's own descriptors, where only a file may be written");
    kind_ = TargetKind::Descriptor;
    found_ = st;
    name_ = name;
    if (use == Use::KindOnly) return true;
    // The duplicate shares the shell's open file description, so its offset and O_APPEND carry
    // over.
    stream_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (stream_ < 0) return fail("cannot open " + shown_ + ": " + errorText(errno));
    return true;
}

bool OutputTarget::settle(const struct stat& st, Use use) {
    if (S_ISDIR(st.st_mode)) return fail(shown_ + " is a folder");
    if (S_ISSOCK(st.st_mode)) return fail(shown_ + " is a socket");
    if (isStreamFile(st)) return openStream(name_, st, false, use);
    kind_ = TargetKind::FileToReplace;
    found_ = st;
    // As a file opened for writing would be: one the user made read-only stays.
    if (use != Use::KindOnly && faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0)
        return fail("cannot write " + shown_ + ": " + errorText(errno));
    return true;
}

bool OutputTarget::resolve(const std::string& path, Use use) {
    reset();
    shown_ = path;
    if (path.empty()) return fail("no output file was named");
    // Part by part, as the kernel walks a path, so that every link on the
    // way is looked at before it is followed, folders' links as well.
    std::deque<std::string> rest;
    prependParts(path, &rest);
    const bool absolute = path[0] == '/';
    // Starting at AT_FDCWD lets enterFolder open "/" or "." from the working directory.
    folder_ = AT_FDCWD;
    walked_ = absolute ? "/" : "";
    if (!enterFolder(absolute ? "/" : ".", true)) return false;
    // The queue is never empty at the top of the loop. Each part that is not last continues the
    // loop, and every last part returns or breaks. Link texts are never empty.
    for (int links = 0;;) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        // An empty or "." part that is last means the path ended at a folder. Entering ".." from
        // "/" stays at "/".
        if (part.empty() || part == "." || part == "..") {
            if (last) return fail(shown_ + " is a folder");
            if (part == ".." && !enterFolder(part, false)) return false;
            if (part == "..") walked_ = joined(part);
            continue;
        }
        // For example, /dev/stdout leads to /proc/self/fd/1, and there "1" is taken as descriptor
        // 1.
        if (last && isOwnDescriptorFolder(folder_)) return openDescriptor(part, use);
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link show up as itself. A missing last part with ENOENT
        // becomes a new file. Any other failure is an error.
        if (fstatat(folder_, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last) return fail("cannot reach the folder of " + shown_ + ": " + errorText(errno));
            if (errno != ENOENT) return fail("cannot reach " + shown_ + ": " + errorText(errno));
            name_ = part;
            kind_ = TargetKind::NewFile;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMostLinks) return fail("cannot follow the link " + joined(part) + ": " + errorText(ELOOP));
            if (!mayFollow(part, st)) return false;
            if (onProc(folder_)) {
                // /proc's links lead where their text cannot (a pipe, another
                // process's folder): they are gone through, not read.
                if (!last) {
                    if (!enterFolder(part, true)) return false;
                    walked_ = joined(part);
                    continue;
                }
                struct stat end;
                // A link to a file in another process's fd folder falls through and has its text
                // walked instead.
                if (fstatat(folder_, part.c_str(), &end, 0) == 0 && isStreamFile(end)) {
                    name_ = part;
                    return openStream(part, end, true, use);
                }
            }
            std::string text;
            if (!readLinkText(part, st, &text)) return false;
            // A relative text is walked from the link's own folder, which is still folder_.
            if (text[0] == '/') {
                if (!enterFolder("/", true)) return false;
                walked_ = "/";
            }
            prependParts(text, &rest);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode)) return fail("cannot reach the folder of " + shown_ + ": " + errorText(ENOTDIR));
            if (!enterFolder(part, false)) return false;
            walked_ = joined(part);
            continue;
        }
        name_ = part;
        if (!settle(st, use)) return false;
        if (isStream()) return true;
        break;
    }
    if (use == Use::KindOnly) return true;
    // Either kind of file is made inside this folder, so both cases need write and search rights
    // on it.
    if (faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const std::string why = errorText(errno);
        if (kind_ == TargetKind::NewFile) return fail("cannot create " + shown_ + ": " + why);
        return fail("cannot replace " + shown_ + ": its folder may not be written (" + why +
                    "), and a file is replaced by a new one made beside it");
    }
    // Hard links are warned about because the old file is replaced by a new one rather than
    // rewritten.
    if (kind_ == TargetKind::FileToReplace && found_.st_nlink > 1)
        reportLine("%s has other names (hard links): they keep the old content, only this name gets the new\n",
                   shown_.c_str());
    return true;
}
