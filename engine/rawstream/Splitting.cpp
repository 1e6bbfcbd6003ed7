#include "engine/rawstream/Splitting.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/BitReader.h"
#include "platform/MadeFile.h"
#include "platform/PathText.h"
#include "engine/rawstream/RawUnit.h"
#include "platform/RegularFile.h"
#include "platform/WindowsPathLimit.h"
#include "platform/Reporter.h"

namespace {

// Keeps the next unit's header inside the buffer, so no header straddles a refill.
constexpr int64_t kRefillMargin = 1024;
constexpr int64_t kProbeChunkUnit = 192000;
constexpr int64_t kMaxChunkSize = int64_t(1) << 30;

const char* const kCreateError = "Create audio file error";
const char* const kWriteError = "Write audio file error";
const char* const kMemoryError = "Memory Allocation error";

// The TrueHD major sync info (from unit byte 8) announces the extension with
// a flag and a nonzero value.
bool majorSyncHasExtension(const uint8_t* info, size_t size) {
    BitReader bits(info, size);
    bits.read(4);
    bits.skip(8);
    bits.read(5);
    bits.skip(2);
    bits.read(13);
    bits.skip(48);
    bits.read(1);
    bits.read(15);
    bits.read(4);
    bits.skip(75);
    const uint64_t flag = bits.read(1);
    bits.read(4);
    const uint64_t value = bits.read(4);
    return flag == 1 && value != 0;
}

}  // namespace

Splitting* Splitting::create(uint32_t allocationGranularity, uint32_t writeBufferSize) {
    const int64_t chunk = std::clamp<int64_t>(int64_t(512) * allocationGranularity, kMinChunkSize, kMaxChunkSize);
    return new (std::nothrow) Splitting(chunk, writeBufferSize);
}

Splitting::Splitting(int64_t chunkSize, uint32_t writeBufferSize)
    : chunkSize_(chunkSize), writeCapacity_(writeBufferSize) {}

Splitting::~Splitting() { close(); }

std::string Splitting::temporaryPathFor(const std::string& inputPath, int attempt) {
    return withoutExtension(inputPath) + (attempt == 0 ? "~" : "~" + std::to_string(attempt + 1)) + ".thd";
}

const uint8_t* Splitting::openInput(const std::string& path, bool reportOpenFailure) {
    close();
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
    // Never a file that is already there: it may be the user's (an output
    // named like it, or any file), and the run deletes this one at its end.
    for (int i = 0; i < kTemporaryNameTries && outputFile_ < 0; ++i) {
        const std::string candidate = temporaryPathFor(path, i);
        if (!fitsWindowsPath(candidate)) break;
        outputFile_ = made_.create(candidate);
        if (outputFile_ < 0 && errno != EEXIST) break;
    }
    if (outputFile_ < 0) {
        reportFailure(kCreateError);
        return nullptr;
    }
    outputPath_ = made_.path();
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
    bool trueHD = false, extension = false, mlp = false, ac3 = false;
    const uint8_t* data = readBuffer_.get();
    int64_t offset = 0;
    for (int i = 0; data && i < 4; ++i) {
        if (readCount_ - offset < int64_t(kRawUnitHeaderBytes)) break;
        RawUnit unit;
        if (!classifyRawUnit(data + offset, size_t(readCount_ - offset), &unit)) break;
        const int64_t start = offset;
        offset += unit.length;
        // A unit counts only when it ends inside the data read.
        if (offset >= readCount_) break;
        switch (unit.kind) {
        case RawUnit::TrueHDSync:
            trueHD = true;
            if (majorSyncHasExtension(data + start + 8, size_t(readCount_ - start - 8))) extension = true;
            break;
        case RawUnit::MlpSync: mlp = true; break;
        case RawUnit::Ac3: ac3 = true; break;
        case RawUnit::NoSync: break;
        }
    }
    closeOutput();
    readBuffer_.reset();
    if (trueHD) {
        if (extension) return ac3 ? ProbeTrueHDAtomsCore : ProbeTrueHDAtoms;
        return ac3 ? ProbeTrueHDCore : ProbeTrueHD;
    }
    if (mlp) return ac3 ? ProbeUnknown : ProbeMlp;
    return ac3 ? ProbeAc3 : ProbeUnknown;
}

bool Splitting::split() {
    if (inputFile_ < 0 || outputFile_ < 0 || !readBuffer_ || !writeBuffer_) return false;
    const uint8_t* data = readBuffer_.get();
    int64_t a = 0;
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
            // Brings the current unit to the start of the buffer; a unit cut
            // off by the end of the file is completed with zeros.
            readCount_ = readChunk(readPosition.load());
            if (readCount_ == 0) {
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
}

int Splitting::removeOutput() {
    closeOutput();
    return made_.remove() ? 1 : 0;
}

void Splitting::close() {
    // split has already written and flushed everything it keeps.
    closeOutput();
    if (inputFile_ >= 0) ::close(inputFile_);
    inputFile_ = -1;
    readBuffer_.reset();
    writeBuffer_.reset();
}
