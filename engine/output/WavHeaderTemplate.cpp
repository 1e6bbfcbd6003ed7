/*
 * Builds the 44-byte little-endian header of a mono PCM WAV file, with the data size capped so
 * that the RIFF size fits in 32 bits.
 */
#include "engine/output/WavHeaderTemplate.h"

#include <algorithm>
#include <cstring>

namespace {

// 0xFFFFFFD8 + 36 is 0xFFFFFFFC, which is still below 2^32.
constexpr uint32_t largestDataSize = 0xFFFFFFD8;  // so that the RIFF size fits 32 bits

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

}  // namespace

WavHeader wavChannelHeader(uint64_t size, uint32_t rate, uint16_t bits) {
    // A channel file of 5 GiB gets the cap instead of a wrapped size.
    const uint32_t dataSize = uint32_t(std::min<uint64_t>(size, largestDataSize));
    // One channel, so a block is one sample: 24 bits gives 3 bytes.
    const uint16_t blockAlign = uint16_t(bits / 8);
    WavHeader h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], dataSize + 36);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM, at every depth
    put16(&h[22], 1);  // one channel a file
    put32(&h[24], rate);
    // The byte rate, for example 48000 × 3 = 144000 for 24-bit samples.
    put32(&h[28], rate * blockAlign);
    put16(&h[32], blockAlign);
    put16(&h[34], bits);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataSize);
    return h;
}

WavHeader wavHeaderTemplate(uint32_t sampleRate, uint16_t bitsPerSample) {
    return wavChannelHeader(largestDataSize, sampleRate, bitsPerSample);
}
