#pragma once
// The writers over an output's descriptor, FFmpeg's split of a protocol
// from its AVIOContext taken as the model: stdio for the outputs the
// program writes itself, an AVIOContext for FFmpeg's muxers. Both write in
// blocks of kWriteBlock bytes and keep the errno of the first write that
// failed, so that the message says what the system said.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
    void attach(int fd) { fd_ = fd; }
    // Made on first use, one of the two; null when out of memory or the
    // other one is in use.
    std::FILE* stream();
    AVIOContext* avio();
    // Flushes and frees the writers: 0, or the errno of the first write
    // that failed.
    int close();

private:
    static ssize_t writeStream(void* self, const char* data, size_t size);
    static int seekStream(void* self, off64_t* offset, int whence);
    static int writePacket(void* self, unsigned char* data, int size);
    static int64_t seekPacket(void* self, int64_t offset, int whence);
    bool writeAll(const unsigned char* data, size_t size);

    int fd_ = -1;
    int error_ = 0;
    std::FILE* stream_ = nullptr;
    AVIOContext* avio_ = nullptr;
};
