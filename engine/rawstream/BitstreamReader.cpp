/*
 * Reads up to 32 bits, most significant first; a read longer than the bits left fails whole and
 * leaves the position unmoved.
 */
#include "engine/rawstream/BitstreamReader.h"

#include "platform/Reporter.h"

bool BitstreamReader::read(int count, uint32_t* value) {
    if (uint64_t(count) > bits_ - pos_) {
        reportLine("BitstreamReader: not enought data\n");
        return false;
    }
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++pos_) v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1);
    *value = v;
    return true;
}
