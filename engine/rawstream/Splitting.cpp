#include "engine/rawstream/Splitting.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "engine/rawstream/RawUnit.h"
#include "engine/rawstream/UnitChain.h"
#include "platform/RegularFile.h"
#include "platform/Reporter.h"
#include "platform/files/ScratchFile.h"

namespace {

// Keeps the next unit's header inside the buffer, so no header straddles a refill.
constexpr int64_t kRefillMargin = 1024;
constexpr int64_t kProbeChunkUnit = 192000;
constexpr int64_t kMaxChunkSize = int64_t(1) << 30;

const char* const kCreateError = "Create audio file error";
const char* const kWriteError = "Write audio file error";
const char* const kMemoryError = "Memory Allocation error";

// The kind a chain's units show. Only a chain of nothing but AC-3 frames
// is AC-3: anything else without a major sync is left for FFmpeg to probe.
ProbeKind kindOf(const UnitChainNotes& notes) {
    const bool ac3 = notes.ac3Frames > 0;
    if (notes.trueHD) {
        if (notes.extension) return ac3 ? ProbeTrueHDAtomsCore : ProbeTrueHDAtoms;
        return ac3 ? ProbeTrueHDCore : ProbeTrueHD;
    }
    if (notes.mlp) return ac3 ? ProbeUnknown : ProbeMlp;
    return ac3 && notes.ac3Frames == notes.units ? ProbeAc3 : ProbeUnknown;
}

}  // namespace

Splitting* Splitting::create(uint32_t allocationGranularity, uint32_t writeBufferSize) {
    const int64_t chunk = std::clamp<int64_t>(int64_t(512) * allocationGranularity, kMinChunkSize, kMaxChunkSize);
    return new (std::nothrow) Splitting(chunk, writeBufferSize);
}

Splitting::Splitting(int64_t chunkSize, uint32_t writeBufferSize)
    : chunkSize_(chunkSize), writeCapacity_(writeBufferSize) {}

Splitting::~Splitting() {
    close();
    closeOutput();
}

const uint8_t* Splitting::openInput(const std::string& path, bool reportOpenFailure) {
    close();
    closeOutput();
    readFailed_ = false;
    inputFile_ = openRegularFile(path, &inputSize_);
    if (inputFile_ < 0) {
        if (reportOpenFailure) reportFailure(kCreateError);
        return nullptr;
    }
    readBuffer_.reset(new (std::nothrow) uint8_t[size_t(chunkSize_)]);
    if (!readBuffer_) {
        reportFailure(kMemoryError);
        return nullptr;
    }
    readCount_ = readChunk(0);
    if (readFailed_) return nullptr;
    readPosition.store(0);
    return readBuffer_.get();
}

const uint8_t* Splitting::openForProbe(const std::string& path, int n) {
    if (n < 1 || int64_t(n) * kProbeChunkUnit > kMaxChunkSize) return nullptr;
    chunkSize_ = int64_t(n) * kProbeChunkUnit;
    return openInput(path, false);
}

const uint8_t* Splitting::openForSplit(const std::string& path) {
    if (!openInput(path, true)) {
        if (readFailed_) reportLine("Read audio file error\n");
        return nullptr;
    }
    try {
        writeBuffer_ = std::make_unique<BlockBuffer>([this](const uint8_t* data, size_t n) { return writeOut(data, n); },
                                                     writeCapacity_);
    } catch (const std::bad_alloc&) {
        reportFailure(kMemoryError);
        return nullptr;
    }
    outputFile_ = createScratchFile(scratchFolder);
    if (outputFile_ < 0) {
        reportFailure(std::string(kCreateError) + ": cannot create the temporary file in " +
                      (scratchFolder.empty() ? std::string("the system's temporary folder") : scratchFolder) + ": " +
                      std::strerror(errno));
        return nullptr;
    }
    outputPath_ = scratchFilePath(outputFile_);
    return readBuffer_.get();
}

int64_t Splitting::readChunk(uint64_t offset) {
    uint8_t* buffer = readBuffer_.get();
    int64_t got = 0;
    while (got < chunkSize_) {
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
    if (uint64_t(got) < expected) {
        readFailed_ = true;
        return 0;
    }
    std::memset(buffer + got, 0, size_t(chunkSize_ - got));
    return got;
}

ProbeKind Splitting::probe() {
    // The walks stay within the chunk read (384000 bytes from the job and
    // the input source): even at TrueHD's highest rate, 18 Mbit/s, that is
    // over 200 units, and a stream repeats its major sync far more often
    // (FFmpeg's encoder every 16 units), since decoding starts at one.
    UnitChainNotes notes;
    if (const uint8_t* data = readBuffer_.get()) {
        const size_t size = size_t(readCount_);
        notes = walkUnitChain(data, size, 0, 1);
        if (notes.majorSyncs == 0) {
            // Cut between two major syncs, or a first unit that is damaged:
            // the stream's own chain starts at a later major sync. Its word
            // can also turn up by chance, so that chain must reach another.
            const size_t start = findWholeChain(data, size, 1);
            if (start < size) notes = walkUnitChain(data, size, start, 2);
        }
    }
    closeOutput();
    readBuffer_.reset();
    return kindOf(notes);
}

void Splitting::sayLeftOut(const std::string& line) {
    reportLine("%s\n", line.c_str());
    leftOut_.push_back(line);
}

bool Splitting::split() {
    if (inputFile_ < 0 || outputFile_ < 0 || !readBuffer_ || !writeBuffer_) return false;
    const uint8_t* data = readBuffer_.get();
    // A stream cut anywhere, or damaged at its start, is read from its first
    // whole unit: what comes before cannot be told from units.
    int64_t a = int64_t(firstWholeUnit(data, size_t(readCount_)));
    if (a > 0)
        sayLeftOut("The input begins with " + std::to_string(a) +
                   " bytes before its first whole unit: they are left out");
    readPosition.store(uint64_t(a));
    bool ok = true;
    bool damaged = false;
    while (readCount_ - a >= int64_t(kRawUnitHeaderBytes)) {
        RawUnit unit;
        // A unit whose length cannot be known hides where the next one starts:
        // the rest of the stream cannot be walked.
        if (!classifyRawUnit(data + a, size_t(readCount_ - a), &unit) || unit.length == 0) {
            ok = false;
            damaged = true;
            break;
        }
        const uint8_t* at = data + a;
        if (a + unit.length + kRefillMargin <= readCount_) {
            a += unit.length;
        } else {
            // Brings the current unit to the start of the buffer.
            readCount_ = readChunk(readPosition.load());
            a = 0;
            if (readCount_ < int64_t(unit.length)) {  // the file ends inside it, or the read failed
                ok = !readFailed_;
                break;
            }
            at = data;
            a = unit.length;
        }
        if (unit.kind != RawUnit::Ac3 && !writeBuffer_->add(at, unit.length)) {
            ok = false;
            break;
        }
        readPosition.store(readPosition.load() + unit.length);
    }
    // The part of a unit that the end of the file cut off cannot be decoded:
    // the unit is left out, never completed with made-up bytes.
    if (ok && readCount_ > a)
        sayLeftOut("The input ends inside the unit at byte " + std::to_string(readPosition.load()) +
                   ": that unit is left out");
    if (ok) ok = writeBuffer_->flush();
    if (ok && fdatasync(outputFile_) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    if (!ok) {
        if (damaged)
            reportFailure("Damaged unit at byte " + std::to_string(readPosition.load()) + " of the input");
        else if (readFailed_)
            reportLine("Read audio file error\n");
        else
            reportFailure(kWriteError);
        removeOutput();
    }
    return ok;
}

bool Splitting::writeOut(const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(outputFile_, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

void Splitting::closeOutput() {
    if (outputFile_ >= 0) ::close(outputFile_);
    outputFile_ = -1;
    outputPath_.clear();
}

int Splitting::removeOutput() {
    const bool made = outputFile_ >= 0;
    closeOutput();
    return made ? 1 : 0;
}

void Splitting::close() {
    // split has already written and flushed everything it keeps; the
    // temporary file is read back through its descriptor until removeOutput.
    if (inputFile_ >= 0) ::close(inputFile_);
    inputFile_ = -1;
    readBuffer_.reset();
    writeBuffer_.reset();
}
