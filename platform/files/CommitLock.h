#pragma once
// Serialises the commits of one user's runs on the same folders. The locks
// are files of the user's own, in a folder only the user may open, one for
// each output folder (named by its device and inode), so that no other user
// can take them and hold a run up: a folder's own lock (flock) could be
// taken by anyone who may open it, and a folder that may be written but not
// read cannot be opened for one at all.
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

class CommitLock {
public:
    CommitLock() = default;
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;

    // Takes the locks of the folders (descriptors, O_PATH ones too), each
    // once, in one order for every run, so that two runs never wait for each
    // other's second lock. Waits while another run of the user holds one,
    // until abandon is set. False with failure() set when a lock cannot be
    // had; the locks taken so far are given back.
    bool take(const std::vector<int>& folders, const std::atomic<bool>& abandon);
    const std::string& failure() const { return failure_; }

    // The folder that holds the lock files: the user's runtime folder
    // (/run/user/UID) where it is the user's alone, else
    // "$TMPDIR/audio-track-converter-UID" (TMPDIR: else /tmp).
    static std::string lockFolder();
    // The lock file of a folder, in lockFolder().
    static std::string lockName(dev_t device, ino_t inode);

private:
    void release();

    std::vector<int> held_;
    std::string failure_;
};
