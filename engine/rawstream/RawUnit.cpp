/*
 * Reads a unit's first eight bytes to tell a TrueHD or MLP major sync, an AC-3 frame, or a unit
 * without a major sync, and sets its length in bytes.
 */
#include "engine/rawstream/RawUnit.h"

#include <cstdio>

#include "engine/rawstream/Ac3FrameSize.h"
#include "engine/rawstream/BitstreamReader.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

bool classifyRawUnit(const uint8_t* data, size_t available, RawUnit* unit) {
    if (available < kRawUnitHeaderBytes) return false;
    const uint32_t sync = AV_RB32(data + 4);
    if (sync == kTrueHDMajorSyncWord || sync == kMlpMajorSyncWord) {
        unit->kind = sync == kTrueHDMajorSyncWord ? RawUnit::TrueHDSync : RawUnit::MlpSync;
        // The low 12 bits of the first two bytes count 16-bit words: 0x01 0x40 is 320 words, 640
        // bytes.
        unit->length = ((uint32_t(data[0]) & 0x0F) << 8 | data[1]) * 2;
        return true;
    }
    BitstreamReader bits(data, available);
    uint32_t first, second, third, fourth;
    if (data[0] == 0x0B && data[1] == 0x77) {
        uint32_t fscod, frmsizecod;
        if (!bits.read(16, &first) || !bits.read(16, &second) || !bits.read(2, &fscod) || !bits.read(6, &frmsizecod))
            return false;
        // An fscod of 3 has no row in the frame-size table.
        if (fscod == 3) {
            std::fprintf(stderr, "value: %d is incorrect for fscod!\n", int(fscod));
            return false;
        }
        if (frmsizecod > 37) return false;
        unit->kind = RawUnit::Ac3;
        unit->length = uint32_t(ac3FrameBytes(fscod, frmsizecod));
        return true;
    }
    if (!bits.read(4, &first) || !bits.read(12, &second) || !bits.read(16, &third) || !bits.read(32, &fourth))
        return false;
    // This length can be 0, which walkUnitChain takes as the end of the chain.
    unit->kind = RawUnit::NoSync;
    unit->length = second * 2;
    return true;
}
