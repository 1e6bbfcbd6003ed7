/*
 * Wraps the calls a commit makes: each first asks the test hook, copied out under a mutex so that
 * it runs unlocked, whether to fail with an errno, and otherwise makes the Linux call, with names
 * taken relative to one folder descriptor.
 */
#include "platform/files/CommitCalls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace commit_calls {
namespace {

std::mutex faultLock;
std::function<int(CommitCall, const std::string&)> faultHook;

// -1 with errno set when the test hook fails the call.
bool faulted(CommitCall call, const std::string& name) {
    std::function<int(CommitCall, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> hold(faultLock);
        hook = faultHook;
    }
    if (!hook) return false;
    const int error = hook(call, name);
    if (error == 0) return false;
    errno = error;
    return true;
}

}  // namespace

void setFault(std::function<int(CommitCall, const std::string&)> fault) {
    std::lock_guard<std::mutex> hold(faultLock);
    faultHook = std::move(fault);
}

int syncFile(int fd) {
    if (faulted(CommitCall::SyncFile, std::string())) return -1;
    return ::fsync(fd);
}

int exchange(int folder, const std::string& a, const std::string& b) {
    if (faulted(CommitCall::Exchange, b)) return -1;
    // RENAME_EXCHANGE swaps the two entries in one step; both must exist.
    return renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE);
}

int rename(int folder, const std::string& from, const std::string& to) {
    if (faulted(CommitCall::Rename, to)) return -1;
    return renameat(folder, from.c_str(), folder, to.c_str());
}

int renameNoReplace(int folder, const std::string& from, const std::string& to) {
    if (faulted(CommitCall::RenameNoReplace, to)) return -1;
    // RENAME_NOREPLACE fails with EEXIST rather than replace a file at to.
    return renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE);
}

int link(int folder, const std::string& from, const std::string& to) {
    if (faulted(CommitCall::Link, to)) return -1;
    // Flags 0: a link at from is linked itself, not what it leads to.
    return linkat(folder, from.c_str(), folder, to.c_str(), 0);
}

int unlink(int folder, const std::string& name) {
    if (faulted(CommitCall::Unlink, name)) return -1;
    return unlinkat(folder, name.c_str(), 0);
}

int syncFolder(int folder, int inFolder) {
    if (faulted(CommitCall::SyncFolder, std::string())) return -1;
    if (::fsync(folder) == 0) return 0;
    // Only EBADF, which fsync gives for an O_PATH descriptor, falls back to syncfs through a file
    // in the folder, and only when one was given.
    if (errno != EBADF || inFolder < 0) return -1;
    return syncfs(inFolder);
}

}  // namespace commit_calls
