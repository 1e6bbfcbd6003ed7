/*
 * Stages an output in a new temporary file beside its target and renames it over the target on
 * commit, so a failed run leaves the target as it was. create follows links to their end, opens
 * devices and FIFOs reached through a link directly, and otherwise makes the temporary file
 * through MadeFile. The caller writes through stream() or avio(), only one of them; end or commit
 * closes and renames, and discard closes and removes the temporary file when it is still in place.
 * failure_ holds the reason for the last failure.
 */
#include "platform/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "platform/DescriptorAvio.h"
#include "platform/PathText.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Only name clashes are retried, up to this many names.
constexpr int kNameTries = 100;
constexpr size_t kRandomLetters = 6;
constexpr int kMostLinks = 40;  // as the kernel follows

std::string randomLetters(size_t count) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // sizeof counts the closing NUL, so minus 2 is the index of the last letter.
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string letters;
    for (size_t i = 0; i < count; ++i) letters += kLetters[pick(random)];
    return letters;
}

std::string errorText(int error) { return std::strerror(error); }

bool isDevice(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode); }

// Where the links at path's last part lead: a name whose last part is no
// link (a file, or nothing yet). Empty, errno set, when it cannot be followed.
std::string linkEnd(std::string path) {
    for (int i = 0; i < kMostLinks; ++i) {
        struct stat st;
        // A missing last part also ends the walk and returns the name, which create then makes.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        // readlink adds no NUL, so the target is built from the returned length, one byte below
        // the buffer.
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
        if (size <= 0) {
            // An empty link target is reported as missing.
            if (size == 0) errno = ENOENT;
            return std::string();
        }
        const std::string to(target, static_cast<size_t>(size));
        const size_t slash = path.rfind('/');
        // A relative target is taken from the link's folder: "out/x.wav" pointing to "../y.wav"
        // gives "out/../y.wav".
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    // After this many links the chain is taken as a loop.
    errno = ELOOP;
    return std::string();
}

// "<name>.~XXXXXX.part" beside path, its name cut short (at a whole UTF-8
// character) where the folder would not take it whole.
std::string temporaryName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string added = ".~" + randomLetters(kRandomLetters) + StagedFile::kSuffix;
    std::string name = path.substr(nameStart);
    // keep is how much of the name still fits beside the added part within NAME_MAX.
    if (name.size() + added.size() > NAME_MAX) {
        size_t keep = NAME_MAX - added.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    // The temporary file stays in the target's folder, so the rename at commit stays within one
    // file system.
    return path.substr(0, nameStart) + name + added;
}

}  // namespace

StagedFile::StagedFile(StagedFile&& other) noexcept
    : final_(std::move(other.final_)), target_(std::move(other.target_)), path_(std::move(other.path_)),
      failure_(std::move(other.failure_)), temporary_(std::move(other.temporary_)), fd_(other.fd_),
      stream_(other.stream_), avio_(other.avio_) {
    // The source keeps no handles, so discarding it closes nothing it handed over.
    other.fd_ = -1;
    other.stream_ = nullptr;
    other.avio_ = nullptr;
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The current staged file is closed and its temporary file removed before the other's
        // state is taken.
        discard();
        final_ = std::move(other.final_);
        target_ = std::move(other.target_);
        path_ = std::move(other.path_);
        failure_ = std::move(other.failure_);
        temporary_ = std::move(other.temporary_);
        fd_ = other.fd_;
        stream_ = other.stream_;
        avio_ = other.avio_;
        other.fd_ = -1;
        other.stream_ = nullptr;
        other.avio_ = nullptr;
    }
    return *this;
}

// Always -1, so callers return it directly.
int StagedFile::fail(const std::string& why) {
    failure_ = why;
    return -1;
}

int StagedFile::openDevice(const std::string& path) {
    // No O_CREAT or O_TRUNC: a device or FIFO is written as it is.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return fail("cannot open " + path + ": " + errorText(errno));
    path_ = path;
    return fd_;
}

int StagedFile::create(const std::string& finalPath) {
    discard();
    final_ = finalPath;
    target_ = finalPath;
    path_.clear();
    failure_.clear();
    struct stat st;
    // lstat does not follow a link, so a link at the name is seen as one.
    bool exists = ::lstat(finalPath.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // Where the link leads is written: a device, FIFO or pipe there itself
        // (opened through the link, which may be one of /proc's), a file by
        // replacing it, so that the link stays.
        struct stat end;
        if (::stat(finalPath.c_str(), &end) == 0 && (isDevice(end) || S_ISFIFO(end.st_mode)))
            return openDevice(finalPath);
        // final_ keeps the link's name while target_ is where it ends, so commit replaces that
        // file and the link stays.
        target_ = linkEnd(finalPath);
        if (target_.empty()) return fail("cannot follow the link " + finalPath + ": " + errorText(errno));
        // A dangling link leaves exists false with ENOENT, and the file is made at the link's end.
        exists = ::lstat(target_.c_str(), &st) == 0;
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) return fail(finalPath + " is a folder");
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return fail(finalPath + " is a FIFO or socket");
        if (isDevice(st)) return openDevice(target_);
        // As a file opened for writing would be: one the user made read-only stays.
        if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            return fail("cannot write " + target_ + ": " + errorText(errno));
    } else if (errno != ENOENT) {
        // The name could not be looked at for a reason other than its absence.
        return fail("cannot write " + target_ + ": " + errorText(errno));
    }
    return makeTemporary();
}

int StagedFile::makeTemporary() {
    std::string candidate;
    for (int i = 0; i < kNameTries; ++i) {
        candidate = temporaryName(target_);
        // Created with O_EXCL, so an existing file is never reused.
        fd_ = temporary_.create(candidate);
        if (fd_ >= 0) {
            path_ = candidate;
            return fd_;
        }
        // Any error but a name clash stops the tries.
        if (errno != EEXIST) break;
    }
    // candidate is the last name tried.
    return fail("cannot create " + candidate + " to write " + target_ + " into: " + errorText(errno));
}

int StagedFile::createInPlace(const std::string& path) {
    discard();
    final_ = target_ = path;
    failure_.clear();
    // Truncated at once with no temporary file, so commit has nothing to rename and discard
    // removes nothing.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return fail("cannot open " + path + ": " + errorText(errno));
    path_ = path;
    return fd_;
}

std::FILE* StagedFile::stream() {
    // Only one way of writing: once avio() has made a context, stream() returns null, and the
    // reverse.
    if (!stream_ && fd_ >= 0 && !avio_) {
        stream_ = fdopen(fd_, "wb");
        if (!stream_) fail("cannot open " + path_ + ": " + errorText(errno));
    }
    return stream_;
}

AVIOContext* StagedFile::avio() {
    if (!avio_ && fd_ >= 0 && !stream_) {
        avio_ = openDescriptorAvio(fd_);
        // openDescriptorAvio fails only for want of memory.
        if (!avio_) fail("cannot open " + path_ + ": " + errorText(ENOMEM));
    }
    return avio_;
}

std::FILE* StagedFile::openStream(const std::string& finalPath) {
    if (create(finalPath) < 0) return nullptr;
    std::FILE* file = stream();
    if (!file) {
        // The reason stream() gave is what the caller reads after the discard.
        const std::string why = failure_;
        discard();
        failure_ = why;
    }
    return file;
}

bool StagedFile::close() {
    int error = 0;
    // AVUNERROR turns FFmpeg's code back into an errno value.
    if (avio_) error = AVUNERROR(closeDescriptorAvio(&avio_));
    if (stream_) {
        // The first error wins; an error flag with errno at 0 becomes EIO.
        if ((std::fflush(stream_) != 0 || std::ferror(stream_)) && !error) error = errno ? errno : EIO;
        if (std::fclose(stream_) != 0 && !error) error = errno;
        stream_ = nullptr;
        // fclose closed the descriptor too, so it is not closed again.
        fd_ = -1;
    }
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && !error) error = errno;
        fd_ = -1;
    }
    // Every handle is released even on failure; only the reason is kept.
    if (error) fail("writing " + path_ + " failed: " + errorText(error));
    return !error;
}

bool StagedFile::end(bool keep) {
    const bool closed = close();
    // commit calls close again, which finds nothing left open and succeeds.
    if (keep && closed) return commit();
    discard();
    return false;
}

bool StagedFile::commit() {
    if (!close()) {
        discard();
        return false;
    }
    // Only a run that opened nothing has an empty path_.
    if (!temporary_.made()) return !path_.empty();  // a device, written itself
    // Only the file this run wrote takes the name, never one put in its place.
    if (!temporary_.inPlace()) {
        fail(path_ + " is no longer the file this run wrote");
        // Forgotten, not removed: whatever is at that name now is not this run's file.
        temporary_.forget();
        return false;
    }
    struct stat st;
    // A device put at the name since is never replaced.
    if (::lstat(target_.c_str(), &st) == 0 && isDevice(st)) {
        fail(target_ + " is a device");
        discard();
        return false;
    }
    // rename replaces an existing target in one step, so the target is never missing.
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        fail("cannot rename " + path_ + " to " + target_ + ": " + errorText(errno));
        discard();
        return false;
    }
    // Forgotten so that a later discard cannot delete the renamed file.
    temporary_.forget();
    // path_ becomes the name the caller gave, the link and not its end.
    path_ = final_;
    return true;
}

void StagedFile::discard() {
    if (avio_ || stream_ || fd_ >= 0) {
        // The reason is kept, so an error from close cannot replace an earlier one.
        const std::string why = failure_;
        close();
        failure_ = why;
    }
    // Devices and files created in place are never removed.
    if (!temporary_.made()) return;
    // remove deletes only a temporary file still in place and forgets it either way.
    temporary_.remove();
    path_.clear();
}

bool StagedFile::canCommit() {
    // Runs commit's checks ahead of time without closing, renaming or removing anything, and only
    // failure_ changes.
    if (!temporary_.made()) return !path_.empty();  // a device, written itself
    if (!temporary_.inPlace()) {
        failure_ = path_ + " is no longer the file this run wrote";
        return false;
    }
    struct stat st;
    if (::lstat(target_.c_str(), &st) == 0) {
        const char* what = S_ISDIR(st.st_mode) ? " is a folder" : isDevice(st) ? " is a device" : nullptr;
        if (what) {
            failure_ = target_ + what;
            return false;
        }
    } else if (errno != ENOENT) {
        failure_ = "cannot reach " + target_ + ": " + errorText(errno);
        return false;
    }
    // Rename needs write and search rights on the folder, checked against the effective ids.
    if (::faccessat(AT_FDCWD, folderOf(target_).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        failure_ = "cannot write " + target_ + " into its folder: " + errorText(errno);
        return false;
    }
    return true;
}
