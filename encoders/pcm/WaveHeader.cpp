#include "encoders/pcm/WaveHeader.h"

#include <cstdio>
#include <cstring>

#include "encoders/pcm/PcmFile.h"

namespace {

constexpr uint32_t TagPcm = 1;
constexpr uint32_t TagFloat = 3;
constexpr uint32_t TagExtensible = 0xFFFE;
constexpr uint32_t SizeUnknown = 0xFFFFFFFF;  // what streaming writers leave behind

int refuse(const char* line) {
    std::fputs(line, stderr);
    return -1;
}

// A little-endian field of 1 to 4 bytes; false (and 0) when the file ends first.
bool readField(PcmFile* f, int size, uint32_t* value) {
    uint8_t b[4] = {};
    const uint64_t got = f->readBytes(b, static_cast<uint64_t>(size));
    f->position += got;
    *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
             static_cast<uint32_t>(b[3]) << 24;
    if (got == static_cast<uint64_t>(size)) return true;
    *value = 0;
    return false;
}

bool readId(PcmFile* f, const char* expected) {
    char id[4];
    const uint64_t got = f->readBytes(id, 4);
    f->position += got;
    return got == 4 && std::memcmp(id, expected, 4) == 0;
}

// Moves to the end of a chunk's body (pad byte included).
int skipTo(PcmFile* f, uint64_t target) {
    // A size that points past the end of a measured file leaves no room for "data".
    if (f->seekable && f->fileSize != 0 && target > f->fileSize) return refuse("missing data chunk in wav header\n");
    if (f->seekPosition(target) < 0) return refuse("error seeking in wav file\n");
    return 0;
}

uint64_t paddedEnd(uint64_t position, uint64_t bodyLeft, uint32_t size) { return position + bodyLeft + (size & 1); }

int parseFmt(PcmFile* f, uint32_t size) {
    if (size < 16) return refuse("invalid fmt chunk in wav header\n");
    uint32_t tag, channels, rate, ignored, bits;
    readField(f, 2, &tag);
    readField(f, 2, &channels);
    readField(f, 4, &rate);
    readField(f, 4, &ignored);  // bytes per second
    readField(f, 2, &ignored);  // block align, recomputed from the bits
    readField(f, 2, &bits);
    f->channels = static_cast<int32_t>(channels);
    f->sampleRate = static_cast<int32_t>(rate);
    f->bits = static_cast<int32_t>(bits);
    f->channelMask = pcmDefaultChannelMask(f->channels);
    f->byteOrder = 0;
    const int64_t align = static_cast<int64_t>(channels) * ((bits + 7) / 8);
    f->blockAlign = static_cast<int32_t>(align < 1 ? 1 : align);
    uint64_t left = size - 16;
    if (tag == TagExtensible && left >= 10) {
        readField(f, 4, &ignored);  // extension size, valid bits
        readField(f, 4, &f->channelMask);
        readField(f, 2, &tag);      // sub-format GUID starts with the real tag
        left -= 10;
    }
    f->formatTag = static_cast<int32_t>(tag);
    if (tag == TagFloat) f->isFloat = 1;
    else if (tag == TagPcm) f->isFloat = 0;
    else {
        std::fprintf(stderr, "unsupported wFormatTag: 0x%02X\n", tag);
        return -1;
    }
    if (channels == 0) return refuse("invalid number of channels in wav header\n");
    // A rate beyond 31 bits would turn negative in the callers' arithmetic.
    if (rate == 0 || rate > INT32_MAX) return refuse("invalid sample rate in wav header\n");
    if (bits == 0) return refuse("invalid sample bit width in wav header\n");
    return skipTo(f, paddedEnd(f->position, left, size));
}

// The sample format that the bits and the tag name, or -1 after a line.
int32_t sourceFormatFor(const PcmFile* f) {
    const bool isFloatTag = f->formatTag == static_cast<int32_t>(TagFloat);
    switch (f->bits) {
    case 8: return static_cast<int32_t>(PcmSampleFormat::U8);
    case 16: return static_cast<int32_t>(PcmSampleFormat::S16);
    case 20: return static_cast<int32_t>(PcmSampleFormat::S20);
    case 24: return static_cast<int32_t>(PcmSampleFormat::S24);
    case 32: return static_cast<int32_t>(isFloatTag ? PcmSampleFormat::FLT : PcmSampleFormat::S32);
    case 64:
        if (isFloatTag) return static_cast<int32_t>(PcmSampleFormat::DBL);
        return refuse("64-bit integer samples not supported\n");
    default:
        std::fprintf(stderr, "unsupported sample bit width in wav header: %d\n", f->bits);
        return -1;
    }
}

int startData(PcmFile* f, uint32_t size) {
    if (size == 0) f->readToEof = 1;
    f->dataStart = f->position;
    // 0 and 0xFFFFFFFF come from writers that could not go back and fill in
    // the size; the data then runs to the end of the file, whatever its length.
    const bool unknown = size == 0 || size == SizeUnknown;
    f->statedDataSize = unknown ? 0 : size;
    if (f->seekable && f->fileSize != 0) {
        const uint64_t rest = f->fileSize > f->dataStart ? f->fileSize - f->dataStart : 0;
        f->dataSize = unknown || size > rest ? rest : size;
    } else {
        f->dataSize = unknown ? PcmUnknownDataSize : size;
    }
    const int32_t code = sourceFormatFor(f);
    if (code < 0) return -1;
    f->setSourceFormat(code);
    return 0;
}

}  // namespace

int waveInit(PcmFile* f) {
    uint32_t ignored;
    if (!readId(f, "RIFF")) return refuse("invalid RIFF id in wav header\n");
    readField(f, 4, &ignored);  // RIFF size: streaming writers leave it wrong
    if (!readId(f, "WAVE")) return refuse("invalid WAVE id in wav header\n");
    bool fmtSeen = false;
    for (;;) {
        char id[4];
        uint32_t size;
        const uint64_t got = f->readBytes(id, 4);
        f->position += got;
        if (got < 4 || !readField(f, 4, &size)) return refuse("missing data chunk in wav header\n");
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (parseFmt(f, size) < 0) return -1;
            fmtSeen = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!fmtSeen) return -1;
            return startData(f, size);
        } else if (size != 0 && skipTo(f, paddedEnd(f->position, size, size)) < 0) {
            return -1;
        }
    }
}
