#pragma once
// Collects small writes into 2 MiB blocks for the raw outputs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class BlockBuffer {
public:
    static constexpr size_t capacity = 2097152;
    using Sink = std::function<bool(const uint8_t* data, size_t count)>;

    explicit BlockBuffer(Sink sink) : sink_(std::move(sink)) {}

    // The buffer is never filled to its last byte: what would fill it goes
    // out first, and a block too large to hold goes straight to the sink.
    // False when the sink failed.
    bool add(const uint8_t* data, size_t count);
    bool flush();
    size_t held() const { return held_; }

private:
    Sink sink_;
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(capacity);
    size_t held_ = 0;
};
