#pragma once
// Collects small writes into large blocks (2 MiB for the raw outputs).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class BlockBuffer {
public:
    static constexpr size_t defaultCapacity = 2097152;
    using Sink = std::function<bool(const uint8_t* data, size_t count)>;

    explicit BlockBuffer(Sink sink, size_t capacity = defaultCapacity) : sink_(std::move(sink)), bytes_(capacity) {}

    // The buffer is never filled to its last byte: what would fill it goes
    // out first, and a block too large to hold goes straight to the sink.
    // False when the sink failed.
    bool add(const uint8_t* data, size_t count);
    bool flush();

private:
    Sink sink_;
    std::vector<uint8_t> bytes_;
    size_t held_ = 0;
};
