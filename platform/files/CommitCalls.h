#pragma once
// The system calls a commit makes on files, names and folders, in one place
// so that tests can make one of them fail as a disk or a file system would
// (an fsync's EIO, a rename refused midway), which the kernel cannot be
// made to do on demand. Each returns 0, or -1 with errno set.
#include <functional>
#include <string>

enum class CommitCall { SyncFile, Exchange, Rename, RenameNoReplace, Link, Unlink, SyncFolder };

namespace commit_calls {

// An output's data and inode on the disk, on the way and before it takes
// its name.
int syncFile(int fd);
int exchange(int folder, const std::string& a, const std::string& b);
// Replaces whatever file is at to (a plain rename).
int rename(int folder, const std::string& from, const std::string& to);
int renameNoReplace(int folder, const std::string& from, const std::string& to);
int link(int folder, const std::string& from, const std::string& to);
int unlink(int folder, const std::string& name);
// The folder's entries on the disk. A folder held only to pass through
// (O_PATH, one the user may write but not read) is synced with the whole
// file system, through inFolder, a file of the run's in it.
int syncFolder(int folder, int inFolder);

// Tests: called before each call with the call and the name it acts on
// (empty for SyncFile and SyncFolder); a nonzero result is the
// errno the call fails with, without being made. Empty: no hook.
void setFault(std::function<int(CommitCall, const std::string&)> fault);

}  // namespace commit_calls
