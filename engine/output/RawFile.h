#pragma once
// An output file the program writes itself, with every write checked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class RawFile {
public:
    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Creates or replaces the file; reports "Create audio file error" when it cannot.
    bool create(const std::string& path);
    bool write(const void* data, size_t count);
    bool writeAt(uint64_t offset, const void* data, size_t count);
    // Flushes and closes; false when anything written did not reach the file.
    bool close();
    // For a writer of its own; the stream stays this file's to close.
    std::FILE* stream() const { return file_; }

private:
    std::FILE* file_ = nullptr;
};

// "Write audio file error": a write that failed (a full disk, most often).
void reportWriteFailure();
