#pragma once
// The bytes of a raw stream by offset, as the unit reader asks for them:
// a file through a read window, or bytes already in memory.
#include <cstddef>
#include <cstdint>

class UnitSource {
public:
    virtual ~UnitSource() = default;
    virtual uint64_t size() const = 0;
    // The bytes from offset on: at least n of them unless the input ends
    // first, *available saying how many there are. Null after a failed read.
    // Asked for offsets that never go back before the last one's.
    virtual const uint8_t* bytesAt(uint64_t offset, size_t n, size_t* available) = 0;
};

class MemorySource : public UnitSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    const uint8_t* bytesAt(uint64_t offset, size_t, size_t* available) override {
        *available = offset < size_ ? size_t(size_ - offset) : 0;
        return data_ + (offset < size_ ? offset : size_);
    }

private:
    const uint8_t* data_;
    size_t size_;
};
