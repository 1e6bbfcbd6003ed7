#include "engine/rawstream/Splitting.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "engine/common/StreamDescription.h"
#include "engine/rawstream/UnitChain.h"
#include "platform/RegularFile.h"
#include "platform/Reporter.h"
#include "platform/files/ScratchFile.h"

namespace {

constexpr int64_t kProbeChunkUnit = 192000;
constexpr int64_t kMaxChunkSize = int64_t(1) << 30;

const char* const kCreateError = "Create audio file error";
const char* const kWriteError = "Write audio file error";
const char* const kMemoryError = "Memory Allocation error";
const char* const kNoTrueHd = "No TrueHD audio in the input: no chain of its units was found";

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

// Whether a unit begins at data: one that checks out, or the sync word of an
// AC-3 frame or a major sync, which show where a unit begins even when the
// unit itself is damaged.
bool unitBeginsAt(const uint8_t* data, size_t available, MajorSyncInfo sync) {
    RawUnit unit;
    if (available >= kRawUnitHeaderBytes) {
        const uint32_t word = uint32_t(data[4]) << 24 | uint32_t(data[5]) << 16 | uint32_t(data[6]) << 8 | data[7];
        if ((data[0] == 0x0B && data[1] == 0x77) || word == kTrueHDMajorSyncWord || word == kMlpMajorSyncWord)
            return true;
    }
    return checkUnitStart(data, available, &sync, &unit);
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
    writeError_ = 0;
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
    windowStart_ = 0;
    if (readFailed_) return nullptr;
    readPosition.store(0);
    return readBuffer_.get();
}

const uint8_t* Splitting::openForProbe(const std::string& path, int n) {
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
    outputPath_ = scratchFilePath(outputFile_);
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

const uint8_t* Splitting::bytesAt(uint64_t offset, size_t n, size_t* available) {
    const uint64_t windowEnd = windowStart_ + uint64_t(readCount_);
    const bool inside = offset >= windowStart_ && offset <= windowEnd;
    if (!inside || (offset + n > windowEnd && windowEnd < inputSize_)) {
        readCount_ = readChunk(offset);
        windowStart_ = offset;
        if (readFailed_) return nullptr;
    }
    *available = size_t(windowStart_ + uint64_t(readCount_) - offset);
    return readBuffer_.get() + (offset - windowStart_);
}

Splitting::UnitRead Splitting::readUnit(uint64_t offset, MajorSyncInfo* sync, RawUnit* unit, const uint8_t** bytes) {
    size_t available = 0;
    const uint8_t* at = bytesAt(offset, kUnitCheckBytes, &available);
    if (!at) return UnitRead::Failed;
    // Too few bytes left for what the checks read: the end of the file cut the unit off.
    const bool fileEndsSoon = available < kUnitCheckBytes;
    MajorSyncInfo after = *sync;
    if (!checkUnitStart(at, available, &after, unit)) return fileEndsSoon ? UnitRead::Cut : UnitRead::Damaged;
    // The unit and the start of the next one, for its own check.
    at = bytesAt(offset, unit->length + kUnitCheckBytes, &available);
    if (!at) return UnitRead::Failed;
    if (available < unit->length) return UnitRead::Cut;
    if (!checkUnitBody(at, *unit)) {
        // A TrueHD unit may begin with the same two bytes as an AC-3 frame.
        MajorSyncInfo asTrueHd = *sync;
        const RawUnit frame = *unit;
        if (checkUnitStart(at, available, &asTrueHd, unit, true)) {
            after = asTrueHd;
            at = bytesAt(offset, unit->length + kUnitCheckBytes, &available);
            if (!at) return UnitRead::Failed;
            if (available < unit->length) return UnitRead::Cut;
        } else {
            // A damaged AC-3 frame is dropped like any other where its length
            // leads to a unit that checks out: the TrueHD needs no gap.
            *unit = frame;
            MajorSyncInfo next = *sync;
            RawUnit following;
            const size_t rest = available - unit->length;
            if (rest > 0 && !checkUnitStart(at + unit->length, rest, &next, &following)) return UnitRead::Damaged;
            *bytes = at;
            return UnitRead::Whole;
        }
    }
    // A TrueHD unit's length is right only where the next unit begins where it
    // ends; an AC-3 frame's CRCs have shown it whole.
    const size_t rest = available - unit->length;
    if (unit->kind != RawUnit::Ac3 && rest > 0) {
        const bool nextCut = rest < kUnitCheckBytes && offset + available == inputSize_;
        if (!nextCut && !unitBeginsAt(at + unit->length, rest, after)) return UnitRead::Damaged;
    }
    *sync = after;
    *bytes = at;
    return UnitRead::Whole;
}

uint64_t Splitting::nextMajorSync(uint64_t offset) {
    while (offset + kRawUnitHeaderBytes <= inputSize_) {
        size_t available = 0;
        const uint8_t* at = bytesAt(offset, kUnitCheckBytes, &available);
        if (!at) return inputSize_;
        for (size_t i = 0; i + kRawUnitHeaderBytes <= available; ++i) {
            const uint32_t word = uint32_t(at[i + 4]) << 24 | uint32_t(at[i + 5]) << 16 | uint32_t(at[i + 6]) << 8 | at[i + 7];
            if (word == kTrueHDMajorSyncWord || word == kMlpMajorSyncWord) return offset + i;
        }
        offset += available - (kRawUnitHeaderBytes - 1);
    }
    return inputSize_;
}

bool Splitting::split() {
    if (inputFile_ < 0 || outputFile_ < 0 || !readBuffer_ || !writeBuffer_) return false;
    // The units are walked one by one, each checked whole before it is kept.
    // Where one is not, the bytes up to the next major sync whose unit checks
    // out are left out, as are those before the first: a decoder can start
    // again only at a major sync.
    bool searching = false;
    MajorSyncInfo sync;
    uint64_t at = 0;
    uint64_t damageFrom = 0;  // the first byte left out, while searching
    uint64_t keptSamples = 0;
    uint32_t sampleRate = 0;
    bool ok = true;

    // Bytes [damageFrom, end) are left out: before anything was kept, the
    // stream begins after them.
    const auto sayLeftOutUpTo = [&](uint64_t end, const std::string& after) {
        if (keptSamples == 0)
            sayLeftOut("The input begins with " + std::to_string(end) +
                       " bytes before its first whole unit: they are left out");
        else
            sayLeftOut("Damaged bytes " + std::to_string(damageFrom) + "-" + std::to_string(end - 1) +
                       " of the input: left out; " + after);
    };

    while (ok && at < inputSize_) {
        readPosition.store(at);
        RawUnit unit;
        const uint8_t* bytes = nullptr;
        UnitRead read;
        if (searching) {
            at = nextMajorSync(at);
            if (readFailed_) ok = false;
            if (!ok || at >= inputSize_) break;
            MajorSyncInfo fresh;
            read = readUnit(at, &fresh, &unit, &bytes);
            if (read == UnitRead::Whole && unit.kind != RawUnit::Ac3) {
                sync = fresh;
                sampleRate = sync.sampleRate;
                const int64_t us = sampleRate ? int64_t(keptSamples * 1000000 / sampleRate) : 0;
                sayLeftOutUpTo(at, "the audio resumes at " + timeTextOf(us));
                searching = false;
            } else if (read != UnitRead::Failed) {
                ++at;
                continue;
            }
        } else {
            read = readUnit(at, &sync, &unit, &bytes);
            if (read == UnitRead::Damaged) {
                if (keptSamples > 0) damageFrom = at;
                searching = true;
                ++at;
                continue;
            }
            if (read == UnitRead::Cut) {
                // The part of a unit that the end of the file cut off cannot be
                // decoded: the unit is left out, never completed with made-up bytes.
                if (keptSamples > 0)
                    sayLeftOut("The input ends inside the unit at byte " + std::to_string(at) +
                               ": that unit is left out");
                break;
            }
        }
        if (read == UnitRead::Failed) {
            ok = false;
            break;
        }
        if (unit.kind == RawUnit::TrueHDSync || unit.kind == RawUnit::MlpSync) sampleRate = sync.sampleRate;
        if (unit.kind != RawUnit::Ac3) {
            ok = writeBuffer_->add(bytes, unit.length);
            keptSamples += sync.unitSamples;
        }
        at += unit.length;
    }
    if (ok && searching && keptSamples > 0) sayLeftOutUpTo(inputSize_, "the audio ends before them");
    readPosition.store(std::min(at, inputSize_));
    if (ok) ok = writeBuffer_->flush();
    if (!ok) {
        if (readFailed_) {
            reportLine("Read audio file error\n");
        } else {
            reportLine("writing %s failed: %s\n", outputShown_.c_str(), std::strerror(writeError_ ? writeError_ : EIO));
            reportFailure(kWriteError);
        }
    } else if (keptSamples == 0) {
        ok = false;
        reportFailure(kNoTrueHd);
    }
    if (!ok) removeOutput();
    return ok;
}

bool Splitting::writeOut(const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(outputFile_, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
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
    const bool made = outputFile_ >= 0 && ownsOutput_;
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
