/*
 * Gathers small writes in a fixed buffer and hands them to the sink in blocks.
 */
#include "platform/BlockBuffer.h"

#include <cstring>

bool BlockBuffer::add(const uint8_t* data, size_t count) {
    if (count == 0) return true;
    // Strict less-than: with capacity 8 and 5 held, adding 3 flushes the 5 first and then holds
    // the 3.
    if (held_ + count < bytes_.size()) {
        std::memcpy(bytes_.data() + held_, data, count);
        held_ += count;
        return true;
    }
    if (!flush()) return false;
    if (count >= bytes_.size()) return sink_(data, count);
    std::memcpy(bytes_.data(), data, count);
    held_ = count;
    return true;
}

bool BlockBuffer::flush() {
    if (held_ == 0) return true;
    const size_t count = held_;
    held_ = 0;
    return sink_(bytes_.data(), count);
}
