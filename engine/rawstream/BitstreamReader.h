#pragma once
// MSB-first bit reader over a sized range; a read past the end fails.
#include <cstddef>
#include <cstdint>

class BitstreamReader {
public:
    BitstreamReader(const uint8_t* data, size_t size) : data_(data), bits_(uint64_t(size) * 8) {}
    // count 1..32; false (with the reader's error line) when the range runs out.
    bool read(int count, uint32_t* value);

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t pos_ = 0;
};
