/*
 * Runs the probe and the split over one raw stream. An open method reads the first chunk, and
 * bytesAt then serves the unit walk by refilling that buffer from any offset. During a split,
 * SplitSink sends kept units to a BlockBuffer that writes through writeOut, logs and keeps each
 * left-out line, and publishes the walk's position in readPosition. Every open first calls close
 * and closeOutput, so one object can be reused. The output is either a scratch file this object
 * creates and owns or a descriptor the caller keeps.
 */
#include "engine/rawstream/Splitting.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "engine/rawstream/RawStreamProbe.h"
#include "engine/rawstream/UnitProbe.h"
#include "engine/rawstream/UnitWalk.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "platform/Reporter.h"
#include "platform/files/ScratchFile.h"

namespace {

// Probe chunks are multiples of this; two give the 384000 bytes that probeRawStream asks for.
constexpr int64_t kProbeChunkUnit = 192000;
// 1 GiB, the bound on any read chunk and so on the read buffer's allocation.
constexpr int64_t kMaxChunkSize = int64_t(1) << 30;

const char* const kCreateError = "Create audio file error";
const char* const kWriteError = "Write audio file error";
const char* const kMemoryError = "Memory Allocation error";

}  // namespace

Splitting* Splitting::create(uint32_t allocationGranularity, uint32_t writeBufferSize) {
    return createWithChunk(int64_t(512) * allocationGranularity, writeBufferSize);
}

Splitting* Splitting::createWithChunk(int64_t chunkBytes, uint32_t writeBufferSize) {
    // Nothrow new gives null when the object cannot be allocated; the default granularity 4096
    // makes a 2 MiB chunk.
    return new (std::nothrow) Splitting(std::clamp<int64_t>(chunkBytes, kMinChunkSize, kMaxChunkSize), writeBufferSize);
}

Splitting::Splitting(int64_t chunkSize, uint32_t writeBufferSize)
    : chunkSize_(chunkSize), writeCapacity_(writeBufferSize) {}

Splitting::~Splitting() {
    close();
    // closeOutput closes the output only when this object made it; a caller's descriptor stays
    // open.
    closeOutput();
}

const uint8_t* Splitting::openInput(const std::string& path, bool reportOpenFailure) {
    close();
    closeOutput();
    writeError_ = 0;
    inputFile_ = openRegularFile(path, &inputSize_);
    if (inputFile_ < 0) {
        if (reportOpenFailure) reportFailure(kCreateError);
        return nullptr;
    }
    return readFirstChunk();
}

const uint8_t* Splitting::readFirstChunk() {
    readFailed_ = false;
    // Sized to chunkSize_, which openForProbe may have changed since create.
    readBuffer_.reset(new (std::nothrow) uint8_t[size_t(chunkSize_)]);
    if (!readBuffer_) {
        reportFailure(kMemoryError);
        return nullptr;
    }
    readCount_ = readChunk(0);
    windowStart_ = 0;
    // An input shorter than the chunk is not a failure; it just leaves readCount_ smaller.
    if (readFailed_) return nullptr;
    readPosition.store(0);
    return readBuffer_.get();
}

const uint8_t* Splitting::openForProbe(const std::string& path, int n) {
    // n is checked instead of clamped, and chunkSize_ keeps the probe's size for any later open of
    // this object.
    if (n < 1 || int64_t(n) * kProbeChunkUnit > kMaxChunkSize) return nullptr;
    chunkSize_ = int64_t(n) * kProbeChunkUnit;
    return openInput(path, false);
}

bool Splitting::makeWriteBuffer() {
    try {
        writeBuffer_ = std::make_unique<BlockBuffer>([this](const uint8_t* data, size_t n) { return writeOut(data, n); },
                                                     writeCapacity_);
    } catch (const std::bad_alloc&) {
        reportFailure(kMemoryError);
        return false;
    }
    return true;
}

const uint8_t* Splitting::openForSplit(const std::string& path) {
    if (!openInput(path, true)) {
        if (readFailed_) reportLine("Read audio file error\n");
        return nullptr;
    }
    // Made after openInput, because its close() discards the write buffer.
    if (!makeWriteBuffer()) return nullptr;
    std::string madeIn;
    outputFile_ = createScratchFile(scratchFolder, &madeIn);
    // Named as the user knows the folder, never by a descriptor of ours.
    const std::string folder = madeIn == scratchFolder && !scratchFolderShown.empty() ? scratchFolderShown : madeIn;
    if (outputFile_ < 0) {
        reportFailure(std::string(kCreateError) + ": cannot create the temporary file in " + folder + ": " +
                      std::strerror(errno));
        return nullptr;
    }
    ownsOutput_ = true;
    outputPath_ = descriptorPath(outputFile_);
    outputShown_ = "the TrueHD taken out of " + path + " (a temporary file in " + folder + ")";
    return readBuffer_.get();
}

const uint8_t* Splitting::openForSplit(const std::string& path, int output, const std::string& outputName) {
    if (!openInput(path, true)) {
        if (readFailed_) reportLine("Read audio file error\n");
        return nullptr;
    }
    if (output < 0 || !makeWriteBuffer()) return nullptr;
    outputFile_ = output;
    ownsOutput_ = false;
    outputShown_ = outputName;
    return readBuffer_.get();
}

const uint8_t* Splitting::openForSplit(const uint8_t* data, size_t size, int output) {
    close();
    closeOutput();
    writeError_ = 0;
    // Set after close(), which nulls memory_, and before readFirstChunk, so that readChunk copies
    // from memory instead of calling pread.
    memory_ = data;
    inputSize_ = size;
    if (!readFirstChunk() || output < 0 || !makeWriteBuffer()) return nullptr;
    outputFile_ = output;
    ownsOutput_ = false;
    outputShown_ = "the split's output";
    return readBuffer_.get();
}

int64_t Splitting::readChunk(uint64_t offset) {
    uint8_t* buffer = readBuffer_.get();
    int64_t got = 0;
    if (memory_) got = offset < inputSize_ ? int64_t(std::min<uint64_t>(uint64_t(chunkSize_), inputSize_ - offset)) : 0;
    if (memory_) std::memcpy(buffer, memory_ + offset, size_t(got));
    // pread may return fewer bytes than asked, so the loop goes on until the chunk is full, the
    // file ends, or an error other than EINTR occurs.
    while (!memory_ && got < chunkSize_) {
        const ssize_t r = ::pread(inputFile_, buffer + got, size_t(chunkSize_ - got), off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            readFailed_ = true;
            return 0;
        }
        if (r == 0) break;
        got += r;
    }
    // A file that shrank under us is a failed read, not its end.
    const uint64_t expected = offset < inputSize_ ? std::min<uint64_t>(uint64_t(chunkSize_), inputSize_ - offset) : 0;
    // Example: an input of 3000000 bytes read in 2097152-byte chunks expects 902848 bytes at
    // offset 2097152; if the file now ends sooner, the chunk counts as a failed read.
    if (uint64_t(got) < expected) {
        readFailed_ = true;
        return 0;
    }
    return got;
}

ProbeKind Splitting::probe() {
    // The walk stays within the chunk read (384000 bytes from the job and
    // the input source): even at TrueHD's highest rate, 18 Mbit/s, that is
    // over 200 units, and a stream repeats its major sync far more often
    // (FFmpeg's encoder every 16 units), since decoding starts at one.
    ProbeKind kind = ProbeUnknown;
    if (const uint8_t* data = readBuffer_.get()) {
        MemorySource chunk(data, size_t(readCount_));
        kind = probeUnits(chunk);
    }
    closeOutput();
    // The probe frees its buffer here; the input descriptor stays open until close or the
    // destructor.
    readBuffer_.reset();
    return kind;
}

void Splitting::sayLeftOut(const std::string& line) {
    reportLine("%s\n", line.c_str());
    leftOut_.push_back(line);
}

const uint8_t* Splitting::bytesAt(uint64_t offset, size_t n, size_t* available) {
    const uint64_t windowEnd = windowStart_ + uint64_t(readCount_);
    // An offset equal to the window's end counts as inside, so at the input's end it returns 0
    // available bytes without a read.
    const bool inside = offset >= windowStart_ && offset <= windowEnd;
    // Refills when the offset is outside the window, or when the n bytes run past the window and
    // the input goes on. Example: with a window of 0-2097152, offset 2097000 and n 8190 refill
    // from 2097000.
    if (!inside || (offset + n > windowEnd && windowEnd < inputSize_)) {
        readCount_ = readChunk(offset);
        windowStart_ = offset;
        if (readFailed_) return nullptr;
    }
    *available = size_t(windowStart_ + uint64_t(readCount_) - offset);
    return readBuffer_.get() + (offset - windowStart_);
}

namespace {

// The walk's units go to the write buffer, its lines to the log and the list.
class SplitSink : public UnitWalk::Sink {
public:
    SplitSink(BlockBuffer& out, std::atomic<uint64_t>& position, std::function<void(const std::string&)> say)
        : out_(out), position_(position), say_(std::move(say)) {}
    bool keep(const uint8_t* unit, size_t n) override { return out_.add(unit, n); }
    void leftOut(const std::string& line) override { say_(line); }
    // Atomic because the job's timer reads readPosition while the walk runs.
    void reached(uint64_t offset) override { position_.store(offset); }

private:
    BlockBuffer& out_;
    std::atomic<uint64_t>& position_;
    std::function<void(const std::string&)> say_;
};

}  // namespace

bool Splitting::split() {
    // Needs an open input (file or memory), an output and both buffers; a split without a
    // successful openForSplit returns false with no report.
    if ((inputFile_ < 0 && !memory_) || outputFile_ < 0 || !readBuffer_ || !writeBuffer_) return false;
    UnitReader reader(*this);
    UnitWalk walk;
    SplitSink sink(*writeBuffer_, readPosition, [this](const std::string& line) { sayLeftOut(line); });
    bool ok = walk.run(reader, sink);
    // Set to the input's size whatever the outcome, so the timer sees the pass as finished.
    readPosition.store(inputSize_);
    // Kept units may still sit in the write buffer; flushing is skipped when the walk has already
    // failed.
    if (ok) ok = writeBuffer_->flush();
    if (!ok) {
        // The walk stops on a failed read of the input, else on a failed write.
        if (readFailed_) {
            reportLine("Read audio file error\n");
        } else {
            // writeError_ holds the errno that writeOut recorded; EIO is reported when it recorded
            // none.
            reportLine("writing %s failed: %s\n", outputShown_.c_str(), std::strerror(writeError_ ? writeError_ : EIO));
            reportFailure(kWriteError);
        }
    } else if (walk.keptUnits() == 0) {
        ok = false;
        reportFailure(kNoTrueHdAudio);
    }
    if (!ok) removeOutput();
    return ok;
}

bool Splitting::writeOut(const uint8_t* data, size_t n) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop advances until all n bytes are out.
        const ssize_t w = ::write(outputFile_, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A return of 0 carries no errno, so it is recorded as EIO.
            writeError_ = w < 0 ? errno : EIO;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

void Splitting::closeOutput() {
    if (outputFile_ >= 0 && ownsOutput_) ::close(outputFile_);
    outputFile_ = -1;
    ownsOutput_ = false;
    outputPath_.clear();
}

int Splitting::removeOutput() {
    // Returns 1 only when a scratch file of this object's was closed, and 0 when there was none or
    // the output was the caller's.
    const bool made = outputFile_ >= 0 && ownsOutput_;
    closeOutput();
    return made ? 1 : 0;
}

void Splitting::close() {
    // split has already written and flushed everything it keeps; the
    // temporary file is read back through its descriptor until removeOutput.
    if (inputFile_ >= 0) ::close(inputFile_);
    inputFile_ = -1;
    memory_ = nullptr;
    readBuffer_.reset();
    writeBuffer_.reset();
}
