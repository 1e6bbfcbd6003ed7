/*
 * Reads a RIFF/WAVE header chunk by chunk, keeping the format from the "fmt " chunk and stopping
 * at the start of the "data" chunk, then hands out whole frames of 16-bit samples. open must
 * succeed before read, and dataLeft_ counts the data bytes that read has not yet consumed. Each
 * failure sets error_ to the path and a reason and returns false.
 */
#include "driver/WavInput16.h"

#include <cstring>

namespace {

// The top byte is cast to uint32_t before the shift, so it is never shifted into int's sign bit.
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace

WavInput16::~WavInput16() {
    if (file_) std::fclose(file_);
}

bool WavInput16::fail(const std::string& why) {
    error_ = path_ + ": " + why;
    return false;
}

bool WavInput16::open(const std::string& path) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return fail("cannot open");
    uint8_t head[12];
    if (std::fread(head, 1, 12, file_) != 12 || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4))
        return fail("not a RIFF/WAVE file");
    bool haveFormat = false;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, file_) != 8) return fail("no data chunk");
        const uint32_t size = le32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            uint8_t fmt[40] = {};
            // fmt holds only 40 bytes, so a larger chunk is refused instead of being read past the
            // buffer.
            if (size < 16 || size > sizeof fmt || std::fread(fmt, 1, size, file_) != size) return fail("bad fmt chunk");
            const uint16_t tag = le16(fmt);
            channels_ = le16(fmt + 2);
            sampleRate_ = int(le32(fmt + 4));
            const uint16_t bits = le16(fmt + 14);
            // Tag 1 is plain PCM; tag 0xFFFE is extensible, whose subformat code at offset 24 must
            // also be 1.
            const bool pcm = tag == 1 || (tag == 0xFFFE && size >= 26 && le16(fmt + 24) == 1);
            if (!pcm || bits != 16) return fail("not 16-bit integer PCM");
            if (channels_ < 1 || channels_ > 8 || sampleRate_ <= 0) return fail("bad channel count or rate");
            // Odd-sized chunks carry one pad byte, which is skipped so the next chunk header lines
            // up.
            if (size & 1) std::fgetc(file_);
            haveFormat = true;
        } else if (!std::memcmp(chunk, "data", 4)) {
            if (!haveFormat) return fail("data before fmt");
            dataLeft_ = size;
            return true;
        } else if (std::fseek(file_, long(size) + (size & 1), SEEK_CUR) != 0) {
            return fail("truncated chunk");
        }
    }
}

long WavInput16::read(int16_t* out, long frames) {
    const uint64_t frameBytes = 2u * channels_;
    uint64_t want = frames * frameBytes;
    // Clamps the request to whole frames. For example, stereo gives frameBytes 4, so dataLeft_ 10
    // yields want 8.
    if (want > dataLeft_) want = dataLeft_ - dataLeft_ % frameBytes;
    const size_t got = std::fread(out, 1, want, file_);
    if (got != want && std::ferror(file_)) return -1;
    dataLeft_ -= got;
    if (got != want) dataLeft_ = 0;  // a short data chunk ends the input
    const long n = long(got / frameBytes);
    // Rewrites each sample in place from little-endian byte order to host order.
    for (long i = 0; i < n * channels_; ++i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(out + i);
        out[i] = int16_t(le16(p));
    }
    return n;
}
