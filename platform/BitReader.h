#pragma once
// MSB-first bit reader that never fails: reading past the end gives 0 and
// sets the overrun flag, skipping past the end stops at the end.
#include <cstddef>
#include <cstdint>

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(uint64_t(size) * 8) {}
    uint64_t read(int count);  // count 0..64
    void skip(uint64_t count);
    bool overrun() const { return overrun_; }

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t pos_ = 0;
    bool overrun_ = false;
};
