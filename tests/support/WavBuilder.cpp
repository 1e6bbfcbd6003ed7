/*
 * Builds RIFF bytes in one buffer: the constructor writes a zero size placeholder, each call
 * appends in call order and returns the builder for chaining, and bytes() returns a copy with the
 * size filled in unless riffSize set it.
 */
#include "support/WavBuilder.h"

void appendLe(std::vector<uint8_t>& out, uint64_t value, int size) {
    // Writes the low size bytes of value, least significant first: 0x1234 with size 2 gives 34 12.
    for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> byteRamp(size_t n, uint8_t first) {
    std::vector<uint8_t> b(n);
    // The uint8_t cast wraps, so first 250 and n 8 give 250 to 255, then 0 and 1.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

WavBuilder::WavBuilder(const std::string& riff, const std::string& form) {
    bytes_.assign(riff.begin(), riff.end());
    appendLe(bytes_, 0, 4);
    bytes_.insert(bytes_.end(), form.begin(), form.end());
}

WavBuilder& WavBuilder::chunk(const std::string& id, const std::vector<uint8_t>& body) {
    return chunk(id, body, static_cast<uint32_t>(body.size()));
}

WavBuilder& WavBuilder::chunk(const std::string& id, const std::vector<uint8_t>& body, uint32_t declaredSize,
                              bool pad) {
    bytes_.insert(bytes_.end(), id.begin(), id.end());
    appendLe(bytes_, declaredSize, 4);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    // The pad byte follows an odd body, but the size field still states the declared size, not
    // counting the pad.
    if (pad && body.size() % 2) bytes_.push_back(0);
    return *this;
}

WavBuilder& WavBuilder::fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> b;
    // Block align is channels times whole bytes per sample: 2 channels of 24 bits give 6, and at
    // 48000 Hz the byte rate is 288000.
    const uint32_t align = channels * ((bits + 7u) / 8u);
    appendLe(b, tag, 2);
    appendLe(b, channels, 2);
    appendLe(b, rate, 4);
    appendLe(b, uint64_t(rate) * align, 4);
    appendLe(b, align, 2);
    appendLe(b, bits, 2);
    return chunk("fmt ", b);
}

WavBuilder& WavBuilder::fmtExtensible(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t mask,
                                      uint16_t subTag) {
    std::vector<uint8_t> b;
    const uint32_t align = channels * ((bits + 7u) / 8u);
    appendLe(b, 0xFFFE, 2);
    appendLe(b, channels, 2);
    appendLe(b, rate, 4);
    appendLe(b, uint64_t(rate) * align, 4);
    appendLe(b, align, 2);
    appendLe(b, bits, 2);
    // cbSize 22 counts the valid bits, channel mask and sub-format GUID that follow; the GUID
    // starts with subTag and ends in the fixed tail.
    appendLe(b, 22, 2);
    appendLe(b, bits, 2);
    appendLe(b, mask, 4);
    appendLe(b, subTag, 2);
    const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guidTail, guidTail + 14);
    return chunk("fmt ", b);
}

WavBuilder& WavBuilder::raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

WavBuilder& WavBuilder::riffSize(uint32_t size) {
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    riffSizeGiven_ = true;
    return *this;
}

std::vector<uint8_t> WavBuilder::bytes() const {
    std::vector<uint8_t> out = bytes_;
    if (!riffSizeGiven_) {
        // The RIFF size counts everything after the first 8 bytes, which hold the id and the size
        // field itself.
        const uint64_t size = out.size() - 8;
        for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    return out;
}
