/*
 * Sums the byte counts a writer reports and, from the first 2 MiB, hands them under the mutex to
 * one thread that starts writeback for each new batch and syncs once 8 MiB more were told since
 * its last sync. pending_ is kept outside the lock, so wrote must be called from one thread;
 * finish stops and joins the thread and returns the error of a failed sync.
 */
#include "platform/files/BackgroundWriteback.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "platform/files/CommitCalls.h"

void BackgroundWriteback::wrote(int fd, size_t bytes) {
    pending_ += static_cast<int64_t>(bytes);
    if (pending_ < kStartStep) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        written_ += pending_;
        pending_ = 0;
        // Only the first fd is kept; when no thread can be made fd_ stays set, so no later call
        // tries again.
        if (fd_ < 0) {
            fd_ = fd;
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to spare: the sync at the end does it all.
            }
        }
    }
    wake_.notify_one();
}

void BackgroundWriteback::run() {
    int64_t started = 0, synced = 0;
    for (;;) {
        int64_t target;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || written_ > started; });
            if (stopping_) return;
            target = written_;
        }
        // Only a hint: what it cannot start, the syncs do.
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        started = target;
        if (target - synced < kSyncStep) continue;
        synced = target;
        if (commit_calls::syncFile(fd_) != 0) {
            const int error = errno;
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = error;
            return;
        }
    }
}

int BackgroundWriteback::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return error_;
}
