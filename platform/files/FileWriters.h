#pragma once
// The writers over an output's descriptor, FFmpeg's split of a protocol
// from its AVIOContext taken as the model: stdio for the outputs the
// program writes itself, an AVIOContext for FFmpeg's muxers. Both write in
// blocks of kWriteBlock bytes and keep the errno of the first write that
// failed, so that the message says what the system said. Positions are
// counted from where the descriptor stood when attached (a descriptor the
// program was given is written from there); one opened to append cannot
// seek. A file's data goes on to the disk as it is written, so that the
// sync at its end waits only for the tail.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/files/BackgroundWriteback.h"

struct AVIOContext;

class FileWriters {
public:
    static constexpr size_t kWriteBlock = 262144;

    FileWriters() = default;
    ~FileWriters() { close(); }
    // The writers point back at this: it never moves.
    FileWriters(const FileWriters&) = delete;
    FileWriters& operator=(const FileWriters&) = delete;

    // The descriptor written; it stays the caller's.
    void attach(int fd);
    // Where the writers started in the descriptor; -1 where they cannot seek.
    int64_t start() const { return seekable_ ? base_ : -1; }
    // Made on first use, one of the two; null when out of memory or the
    // other one is in use.
    std::FILE* stream();
    AVIOContext* avio();
    // Flushes and frees the writers, and leaves the descriptor after the
    // last byte written: 0, or the errno of the first write that failed.
    int close();
    // After close: 0, or the errno of a sync on the way that failed (the
    // kernel says it once, so the sync at the end cannot).
    int diskError() const { return diskError_; }

private:
    static ssize_t writeStream(void* self, const char* data, size_t size);
    static int seekStream(void* self, off64_t* offset, int whence);
    static int writePacket(void* self, unsigned char* data, int size);
    static int64_t seekPacket(void* self, int64_t offset, int whence);
    bool writeAll(const unsigned char* data, size_t size);
    // The new position from the start, or -1 with errno set.
    int64_t seekTo(int64_t offset, int whence);

    int fd_ = -1;
    int error_ = 0;
    bool seekable_ = false;
    bool regular_ = false;
    int64_t base_ = 0;      // where the descriptor stood
    int64_t position_ = 0;  // from base_
    int64_t end_ = 0;       // the end of what was written, from base_
    int diskError_ = 0;
    std::unique_ptr<BackgroundWriteback> writeback_;
    std::FILE* stream_ = nullptr;
    AVIOContext* avio_ = nullptr;
};
