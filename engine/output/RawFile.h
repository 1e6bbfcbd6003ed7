#pragma once
// An output file the program writes itself, through its output file's
// stream, with every write checked.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class OutputFile;

class RawFile {
public:
    // Writes into file (null: there is none); reports "Create audio file error" when it cannot.
    bool create(OutputFile* file);
    bool write(const void* data, size_t count);
    bool writeAt(uint64_t offset, const void* data, size_t count);
    // Flushes and closes; false when anything written did not reach the file.
    bool close();
    // For a writer of its own; the stream stays the output file's to close.
    std::FILE* stream() const { return stream_; }

private:
    OutputFile* file_ = nullptr;
    std::FILE* stream_ = nullptr;
};

// "Write audio file error": a write that failed (a full disk, most often).
void reportWriteFailure();
