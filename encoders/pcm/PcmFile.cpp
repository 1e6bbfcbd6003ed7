#include "encoders/pcm/PcmFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#include "encoders/pcm/PcmFormatDescriptor.h"

namespace {

// Refills the read-ahead block from the stream; the count obtained.
int32_t refill(PcmByteBuffer& b) {
    b.index = 0;
    b.held = static_cast<int32_t>(std::fread(b.data, 1, PcmByteBufferSize, b.stream));
    return b.held;
}

int32_t frameBytes(int32_t channels, int32_t bits) {
    const int64_t bytes = static_cast<int64_t>(channels) * ((bits + 7) / 8);
    return static_cast<int32_t>(std::clamp<int64_t>(bytes, 1, INT32_MAX));
}

// 3-byte samples lie packed at the end of words; widen them front to back
// into sign-extended 32-bit words. Each word is written only after the bytes
// it covers have been read.
void widenPacked24(uint8_t* words, const uint8_t* packed, uint64_t count, int shift) {
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* p = packed + 3 * k;
        const int32_t v = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        const int32_t s = (v & 0x800000) ? v - 0x1000000 : v;
        const int32_t w = s >> shift;
        std::memcpy(words + 4 * k, &w, 4);
    }
}

// The converter takes a 32-bit count; a block of many channels can hold more.
void convertAll(const PcmFile& f, void* out, const uint8_t* in, uint64_t count) {
    const uint64_t inWidth = PcmFormatBytes[static_cast<int>(f.sourceFormat)];
    const uint64_t outWidth = PcmFormatBytes[static_cast<int>(f.readFormat)];
    const uint64_t piece = uint64_t(1) << 24;
    for (uint64_t done = 0; done < count; done += piece) {
        const uint64_t n = std::min(piece, count - done);
        f.convert(static_cast<uint8_t*>(out) + done * outWidth, in + done * inWidth, static_cast<int32_t>(n));
    }
}

bool shrankSinceOpen(const PcmFile& f) {
    struct stat st;
    if (!f.seekable || f.fileSize == 0 || fstat(fileno(f.byteBuffer.stream), &st) != 0) return false;
    return static_cast<uint64_t>(st.st_size) < f.fileSize;
}

}  // namespace

void PcmFile::setSourceFormat(int32_t code) {
    code = std::clamp(code, 0, PcmFormatCount - 1);
    sourceFormat = static_cast<PcmSampleFormat>(code);
    bits = PcmFormatBits[code];
    const int read = static_cast<int>(readFormat);
    if (read >= 0 && read < PcmFormatCount) convert = PcmConverterTable[code][read];
    isFloat = sourceFormat == PcmSampleFormat::FLT || sourceFormat == PcmSampleFormat::DBL;
    blockAlign = frameBytes(channels, bits);
    sampleCount = dataSize == PcmUnknownDataSize ? 0 : dataSize / blockAlign;
}

int PcmFile::seekPosition(uint64_t target) {
    PcmByteBuffer& b = byteBuffer;
    if (seekable) {
        if (target > static_cast<uint64_t>(INT64_MAX)) return -1;
        if (fseeko(b.stream, static_cast<off_t>(target), SEEK_SET) != 0) return -1;
        refill(b);
        position = target;
        return 0;
    }
    if (target < position) return -1;
    // Read and discard; the end of the stream stops the skip short, and the
    // next header read then finds nothing.
    uint8_t scratch[1024];
    while (position < target) {
        const uint64_t want = std::min<uint64_t>(sizeof scratch, target - position);
        const uint64_t got = readBytes(scratch, want);
        position += got;
        if (got < want) break;
    }
    return 0;
}

uint64_t PcmFile::readBytes(void* dest, uint64_t count) {
    PcmByteBuffer& b = byteBuffer;
    if (!b.data || !b.stream) return 0;
    auto* d = static_cast<uint8_t*>(dest);
    uint64_t copied = 0;
    while (static_cast<uint64_t>(b.held) < count - copied) {
        std::memcpy(d + copied, b.data + b.index, static_cast<size_t>(b.held));
        copied += static_cast<uint64_t>(b.held);
        if (refill(b) == 0) return copied;
    }
    const size_t rest = static_cast<size_t>(count - copied);
    std::memcpy(d + copied, b.data + b.index, rest);
    b.index += static_cast<int32_t>(rest);
    b.held -= static_cast<int32_t>(rest);
    return count;
}

uint8_t* PcmScratch::reserve(uint64_t bytes) {
    if (bytes <= size) return data;
    void* grown = bytes <= SIZE_MAX ? std::realloc(data, static_cast<size_t>(bytes)) : nullptr;
    if (!grown) return nullptr;
    data = static_cast<uint8_t*>(grown);
    size = bytes;
    return data;
}

void PcmScratch::release() {
    std::free(data);
    *this = PcmScratch();
}

void PcmFile::release() {
    std::free(byteBuffer.data);
    byteBuffer = PcmByteBuffer();
    work.release();
}

int pcmfile_init(PcmFile* file, FILE* stream, PcmSampleFormat readFormat) {
    if (!file || !stream) {
        std::fprintf(stderr, "null input to pcmfile_init()\n");
        return -1;
    }
    file->readToEof = 0;
    file->formatId = PcmFormatWave;
    file->readFormat = readFormat;
    file->fileSize = 0;
    file->seekable = 0;
    if (stream != stdin && fseeko(stream, 0, SEEK_END) == 0) {
        file->seekable = 1;
        const off_t end = ftello(stream);
        if (end < 0) std::fprintf(stderr, "Warning, unsupported file size.\n");
        else file->fileSize = static_cast<uint64_t>(end);
        if (fseeko(stream, 0, SEEK_SET) != 0) file->seekable = 0;
    }
    file->position = 0;
    file->byteBuffer.data = static_cast<uint8_t*>(std::calloc(PcmByteBufferSize, 1));
    if (!file->byteBuffer.data) {
        std::fprintf(stderr, "error initializing byte buffer\n");
        return -1;
    }
    file->byteBuffer.stream = stream;
    refill(file->byteBuffer);
    file->format = pcmFindFormat(file->formatId);
    return file->format->parse(file);
}

int pcmfile_read_samples(PcmFile* file, void* out, int32_t frames) {
    if (!file || !file->byteBuffer.stream || !file->byteBuffer.data || !out || !file->convert) {
        std::fprintf(stderr, "null input to pcmfile_read_samples()\n");
        return -1;
    }
    if (file->blockAlign <= 0 || file->channels <= 0) {
        std::fprintf(stderr, "invalid block_align\n");
        return -1;
    }
    const uint64_t align = static_cast<uint64_t>(file->blockAlign);
    uint64_t n = static_cast<uint64_t>(std::clamp(frames, 0, PcmMaxReadFrames));
    if (!file->readToEof && file->dataSize != PcmUnknownDataSize) {
        const uint64_t end = file->dataStart + std::min(file->dataSize, UINT64_MAX - file->dataStart);
        const uint64_t left = file->position < end ? end - file->position : 0;
        n = std::min(n, left / align);
    }
    if (n == 0) return 0;
    // Whole frames only: a trailing partial frame stays unread and the next
    // call finds less than a frame left.
    const uint64_t bytes = n * align;
    const uint64_t channels = static_cast<uint64_t>(file->channels);
    const bool packed24 = align / channels == 3;
    const uint64_t size = packed24 ? channels * n * 4 : bytes;
    uint8_t* work = file->work.reserve(size);
    if (!work) {
        std::fprintf(stderr, "error allocating read buffer\n");
        return -1;
    }
    uint8_t* dest = work + (size - bytes);
    const uint64_t got = file->readBytes(dest, bytes);
    // A failing disk must not look like the end of the samples.
    if (got < bytes && std::ferror(file->byteBuffer.stream)) {
        std::fprintf(stderr, "error reading wav file\n");
        return -1;
    }
    // The data was measured against the file's size at open: ending short of
    // it means the file was cut while it was read (a copy still running, a
    // disc error), and the rest of the signal is lost.
    if (got < bytes && shrankSinceOpen(*file)) {
        std::fprintf(stderr, "wav file became shorter while it was read\n");
        return -1;
    }
    if (got == 0) return 0;
    file->position += got;
    n = got / align;
    const uint64_t count = n * channels;
    if (packed24) widenPacked24(work, dest, count, file->sourceFormat == PcmSampleFormat::S20 ? 4 : 0);
    convertAll(*file, out, work, count);
    return static_cast<int>(n);
}
