#pragma once
// The probe and the split pass over one raw TrueHD/MLP/AC-3 file.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/rawstream/UnitSource.h"
#include "engine/rawstream/truehd_ac3_splitting.h"
#include "platform/BlockBuffer.h"

class ProgressBar;

class Splitting : public truehd_ac3_splitting, public UnitSource {
public:
    // Measured with bench/split_buffer_bench: Windows' sizes (a 32 MiB chunk
    // from its 64 KiB granularity, 10 MiB writes) took 2.5 times as long
    // here, synced to disk, as a 2 MiB chunk (512 pages) and 1 MiB writes.
    static constexpr uint32_t kWriteBufferSize = 1048576;
    static constexpr uint32_t kDefaultAllocationGranularity = 4096;
    // Large enough for the longest unit (8190 bytes) and the start of the
    // next, which its check reads.
    static constexpr int64_t kMinChunkSize = 16384;

    // Read chunk = 512 x allocationGranularity (at least kMinChunkSize);
    // null when memory is short. The write-buffer size is only ever
    // changed by tests that need every flush path.
    static Splitting* create(uint32_t allocationGranularity = kDefaultAllocationGranularity,
                             uint32_t writeBufferSize = kWriteBufferSize);
    // A read chunk of chunkBytes (at least kMinChunkSize), so that a fuzz
    // target or a test puts the chunk's end anywhere.
    static Splitting* createWithChunk(int64_t chunkBytes, uint32_t writeBufferSize = kWriteBufferSize);
    ~Splitting() override;

    bool split() override;
    const uint8_t* openForProbe(const std::string& path, int n) override;
    const uint8_t* openForSplit(const std::string& path) override;
    // As openForSplit, but the units go to `output`, which stays the caller's
    // to close: a split that is the run's whole output is written once.
    // Messages name it outputName.
    const uint8_t* openForSplit(const std::string& path, int output, const std::string& outputName);
    // As that, with the input's bytes in memory (kept by the caller until close).
    const uint8_t* openForSplit(const uint8_t* data, size_t size, int output);
    ProbeKind probe() override;
    int removeOutput() override;
    void close() override;

    // Where this process reads the temporary file back while it is there
    // ("/proc/self/fd/N"); empty before openForSplit and when the caller
    // gave the file.
    const std::string& outputPath() const { return outputPath_; }
    uint64_t inputSize() const { return inputSize_; }
    // The lines the split pass logged about what it left out (a start before
    // the first whole unit, damaged bytes, a unit the end cut off), as logged.
    const std::vector<std::string>& leftOut() const { return leftOut_; }
    int64_t chunkSize() const { return chunkSize_; }

    // Folder of the temporary file: the output's, which the run writes
    // anyway (the input's may be read-only). Empty, or a file system that
    // cannot hold a file without a name: the system's temporary folder.
    std::string scratchFolder;
    // scratchFolder as the user knows it, for messages (it may be one the
    // process holds open, /proc/self/fd/N).
    std::string scratchFolderShown;

    // File offset of the unit the split pass is at; read by the job's timer.
    std::atomic<uint64_t> readPosition{0};
    ProgressBar* progressBar = nullptr;  // the job's, not used here

    // The input's bytes through the read buffer, refilled from offset when
    // they are not all there; fewer at the end of the input. Null after a
    // failed read.
    uint64_t size() const override { return inputSize_; }
    const uint8_t* bytesAt(uint64_t offset, size_t n, size_t* available) override;

private:
    Splitting(int64_t chunkSize, uint32_t writeBufferSize);
    const uint8_t* openInput(const std::string& path, bool reportOpenFailure);
    const uint8_t* readFirstChunk();
    bool makeWriteBuffer();
    // Refills readBuffer from offset; bytesAt hands out only what was read.
    int64_t readChunk(uint64_t offset);
    bool writeOut(const uint8_t* data, size_t n);
    void closeOutput();
    void sayLeftOut(const std::string& line);

    std::string outputPath_;
    std::string outputShown_;  // what messages call the output
    int writeError_ = 0;
    uint64_t inputSize_ = 0;
    int outputFile_ = -1;
    bool ownsOutput_ = false;
    int inputFile_ = -1;
    const uint8_t* memory_ = nullptr;  // the input, when it is in memory
    int64_t chunkSize_;
    std::unique_ptr<BlockBuffer> writeBuffer_;  // made by openForSplit
    uint32_t writeCapacity_;
    std::unique_ptr<uint8_t[]> readBuffer_;
    int64_t readCount_ = 0;
    uint64_t windowStart_ = 0;  // input offset of the read buffer's first byte
    bool readFailed_ = false;
    std::vector<std::string> leftOut_;
};
