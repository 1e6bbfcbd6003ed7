/*
 * Keeps runs of one user from committing into the same folder at once, with an flock on a lock
 * file named by each folder's device and inode. take finds the folders' keys, sorts them, drops
 * duplicates and locks them in that order, so two runs wanting overlapping folders never each hold
 * one the other waits for; waits are polled so the caller can give up. The lock files live in a
 * folder of the user's alone, and on any failure every lock taken is given back.
 */
#include "platform/files/CommitLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace {

constexpr auto kPoll = std::chrono::milliseconds(5);

// A folder of the user's alone: not a link, owned by the user, closed to
// everyone else. Its descriptor, or -1.
int openPrivateFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Bits 077 are the group's and others'; any of them set, or another owner, fails with EPERM.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

std::string sharedTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives /tmp.
    return tmp && *tmp == '/' ? tmp : "/tmp";
}

}  // namespace

std::string CommitLock::lockFolder() {
    const std::string uid = std::to_string(geteuid());
    const std::string runtime = "/run/user/" + uid;
    // The runtime folder is used only when it passes the same checks.
    const int fd = openPrivateFolder(runtime);
    if (fd >= 0) {
        ::close(fd);
        return runtime + "/audio-track-converter";
    }
    return sharedTemporaryFolder() + "/audio-track-converter-" + uid;
}

std::string CommitLock::lockName(dev_t device, ino_t inode) {
    // E.g. device 8:1 and inode 1234 give 8-1-1234.lock.
    return std::to_string(major(device)) + "-" + std::to_string(minor(device)) + "-" + std::to_string(inode) +
           ".lock";
}

CommitLock::~CommitLock() { release(); }

void CommitLock::release() {
    // Closing gives the lock back.
    for (int fd : held_) ::close(fd);
    held_.clear();
}

bool CommitLock::take(const std::vector<int>& folders, const std::atomic<bool>& abandon) {
    release();
    failure_.clear();
    std::vector<std::pair<dev_t, ino_t>> keys;
    for (int fd : folders) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            failure_ = std::string("cannot look at an output's folder: ") + std::strerror(errno);
            return false;
        }
        keys.push_back({st.st_dev, st.st_ino});
    }
    std::sort(keys.begin(), keys.end());
    // One folder given twice is locked once: flocking its file through a second open would wait on
    // the run's own lock.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return true;

    const std::string folder = lockFolder();
    // Made by the first run; where another user made it first it is not ours, and not used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failure_ = "cannot make " + folder + " for the locks that keep runs apart: " + std::strerror(errno);
        return false;
    }
    const int at = openPrivateFolder(folder);
    if (at < 0) {
        failure_ = "cannot use " + folder + " for the locks that keep runs apart: " +
                   (errno == EPERM ? std::string("it is not the user's alone") : std::strerror(errno));
        return false;
    }
    for (const auto& key : keys) {
        const std::string name = lockName(key.first, key.second);
        const int fd = ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure_ = "cannot open the lock " + folder + "/" + name + ": " + std::strerror(errno);
            break;
        }
        // Kept before it is locked, so release on failure closes it too.
        held_.push_back(fd);
        // Polled, so that a window being closed need not wait for another run.
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // EINTR only retries; any error but EWOULDBLOCK ends the wait.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                failure_ = "cannot take the lock " + folder + "/" + name + ": " + std::strerror(errno);
                break;
            }
            if (abandon.load()) {
                failure_ = "given up while another run was putting its files in the same folder";
                break;
            }
            std::this_thread::sleep_for(kPoll);
        }
        if (!failure_.empty()) break;
    }
    ::close(at);
    if (failure_.empty()) return true;
    release();
    return false;
}
