#pragma once
// Takes a file's data to the disk while the run goes on, on a thread of its
// own: the writeback of what is new is started every kStartStep bytes (as
// package managers do), and every kSyncStep bytes the file is synced, so
// that a cache below (a virtual machine's host, say) never holds more than
// that. The sync at the end then waits only for the tail, and the writer
// never waits for the disk. An error seen here is kept for the end: the
// kernel reports a failed writeback once.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class BackgroundWriteback {
public:
    static constexpr int64_t kStartStep = 2 << 20;
    static constexpr int64_t kSyncStep = 8 << 20;

    BackgroundWriteback() = default;
    ~BackgroundWriteback() { finish(); }
    BackgroundWriteback(const BackgroundWriteback&) = delete;
    BackgroundWriteback& operator=(const BackgroundWriteback&) = delete;

    // Called as bytes are written to fd (a regular file, which stays the
    // caller's); the thread starts with the first full step.
    void wrote(int fd, size_t bytes);
    // Stops the thread (a sync under way ends first): 0, or the errno of a
    // sync that failed.
    int finish();

private:
    void run();

    int fd_ = -1;
    int64_t pending_ = 0;  // written since the thread was last told
    std::mutex mutex_;
    std::condition_variable wake_;
    int64_t written_ = 0;  // what the thread has been told of
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;
};
