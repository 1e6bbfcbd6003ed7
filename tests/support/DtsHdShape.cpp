/*
 * Builds DTS-HD-shaped test streams. extensionSubstream writes one extension substream of a given
 * total size: a bit-packed 24-byte header, then pseudo-random filler. withExtensionSubstreams
 * walks a run of DTS core frames and puts such a substream after each frame, seeding its filler
 * with the frame's index.
 */
#include "support/DtsHdShape.h"

std::vector<uint8_t> extensionSubstream(size_t total, uint32_t seed) {
    std::vector<uint8_t> block(total, 0);
    const uint32_t header = 24;
    // A total smaller than the header returns an empty block.
    if (total < header) return {};
    uint32_t bits = 0;
    int count = 0;
    size_t at = 0;
    // Packs the low n bits of value most-significant first and stores each full byte. bits and
    // count carry a partial byte from one call to the next.
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++count == 8) {
                block[at++] = uint8_t(bits);
                bits = 0;
                count = 0;
            }
        }
    };
    put(0x64582025, 32);
    put(0, 8);                                  // user bits
    put(0, 2);                                  // substream index
    put(0, 1);                                  // short sizes
    put(header - 1, 8);                         // header size
    put(uint32_t(total - 1), 16);               // substream size
    put(0, 1);                                  // no static fields
    put(uint32_t(total - header - 1), 16);      // asset size
    put(8 - 1, 9);                              // descriptor size
    put(0, 3);                                  // asset index
    put(0, 2);                                  // no dynamic range, no dialogue level
    put(0, 2);                                  // coding mode: components
    put(0x200, 12);                             // lossless extension
    put(uint32_t(total - header - 1), 16);      // its size
    put(0, 1);                                  // no lossless sync
    // Zero bits pad the last partial byte, so the header ends on a byte boundary before the filler
    // starts at byte 24.
    if (count) put(0, 8 - count);
    uint32_t state = seed * 2654435761u + 1;
    // The filler depends only on the seed, so the same frame index always gives the same bytes.
    for (size_t i = header; i < total; ++i) {
        state = state * 1664525u + 1013904223u;
        uint8_t b = uint8_t(state >> 24);
        if (b == 0x7F || b == 0x64) ++b;  // no byte that starts a sync word
        block[i] = b;
    }
    return block;
}

std::vector<uint8_t> withExtensionSubstreams(const std::vector<uint8_t>& core, size_t substreamBytes) {
    std::vector<uint8_t> out;
    uint32_t frame = 0;
    for (size_t at = 0; at < core.size(); ++frame) {
        const uint8_t* h = &core[at];
        // The whole result is empty if a frame does not start with the 4-byte core sync, if fewer
        // than 8 bytes remain, or if a frame runs past the end.
        if (core.size() - at < 8 || h[0] != 0x7F || h[1] != 0xFE || h[2] != 0x80 || h[3] != 0x01) return {};
        // The frame size sits in 14 bits across bytes 5 to 7 and is stored minus one.
        const size_t size = size_t(((h[5] & 0x03) << 12 | h[6] << 4 | h[7] >> 4) + 1);
        if (at + size > core.size()) return {};
        out.insert(out.end(), h, h + size);
        const std::vector<uint8_t> ext = extensionSubstream(substreamBytes, frame);
        out.insert(out.end(), ext.begin(), ext.end());
        at += size;
    }
    return out;
}
