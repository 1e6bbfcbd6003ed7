/*
 * Walks one bit position over the bytes, most significant bit first; running off the end only sets
 * the overrun flag.
 */
#include "platform/BitReader.h"

uint64_t BitReader::read(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        unsigned bit = 0;
        if (pos_ < bits_) {
            bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
            ++pos_;
        } else {
            overrun_ = true;
        }
        value = (value << 1) | bit;
    }
    return value;
}

void BitReader::skip(uint64_t count) {
    // Compared as bits left, which never underflows because pos_ never passes bits_.
    if (count > bits_ - pos_) {
        pos_ = bits_;
        overrun_ = true;
    } else {
        pos_ += count;
    }
}
