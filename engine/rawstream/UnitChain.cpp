/*
 * Follows a raw stream from unit to unit, each unit's length leading to the next, and counts what
 * the units hold. findWholeChain scans byte by byte for a major sync word and returns the first
 * one whose chain reaches a second major sync.
 */
#include "engine/rawstream/UnitChain.h"

#include "platform/BitReader.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace {

// The TrueHD major sync info (from unit byte 8) announces the extension with
// a flag and a nonzero value.
bool majorSyncHasExtension(const uint8_t* info, size_t size) {
    // The flag is read at bit 175 of the info and the value at bits 180-183; the earlier reads and
    // skips only advance the position.
    BitReader bits(info, size);
    bits.read(4);
    bits.skip(8);
    bits.read(5);
    bits.skip(2);
    bits.read(13);
    bits.skip(48);
    bits.read(1);
    bits.read(15);
    bits.read(4);
    bits.skip(75);
    const uint64_t flag = bits.read(1);
    bits.read(4);
    const uint64_t value = bits.read(4);
    return flag == 1 && value != 0;
}

bool isMajorSync(const uint8_t* unit) {
    const uint32_t word = AV_RB32(unit + 4);
    return word == kTrueHDMajorSyncWord || word == kMlpMajorSyncWord;
}

}  // namespace

UnitChainNotes walkUnitChain(const uint8_t* data, size_t size, size_t start, int syncsWanted) {
    UnitChainNotes notes;
    int firstSyncUnit = -1;
    // size - at is computed only after at <= size holds, so the unsigned subtraction cannot wrap.
    for (size_t at = start; at <= size && size - at >= kRawUnitHeaderBytes;) {
        RawUnit unit;
        if (!classifyRawUnit(data + at, size - at, &unit) || unit.length == 0) break;
        // A unit must end before the data does: at offset 900 of 1000 bytes, a 100-byte unit stops
        // the walk and is not counted.
        if (unit.length >= size - at) break;
        switch (unit.kind) {
        case RawUnit::TrueHDSync:
            notes.trueHD = true;
            if (majorSyncHasExtension(data + at + 8, size - at - 8)) notes.extension = true;
            break;
        case RawUnit::MlpSync: notes.mlp = true; break;
        case RawUnit::Ac3: ++notes.ac3Frames; break;
        case RawUnit::NoSync: break;
        }
        if (unit.kind == RawUnit::TrueHDSync || unit.kind == RawUnit::MlpSync) {
            if (notes.majorSyncs++ == 0) firstSyncUnit = notes.units;
        }
        ++notes.units;
        at += unit.length;
        // Example: with the first sync at unit 0, a second at unit 16 and no AC-3 frame, the walk
        // goes on until unit 40.
        const bool coreKnown = notes.ac3Frames > 0 || notes.units - 1 - firstSyncUnit >= kUnitsToSeeACore;
        if (notes.majorSyncs >= syncsWanted && coreKnown) break;
    }
    return notes;
}

size_t findMajorSync(const uint8_t* data, size_t size, size_t from) {
    for (size_t at = from; at <= size && size - at >= kRawUnitHeaderBytes; ++at)
        if (isMajorSync(data + at)) return at;
    return size;
}

size_t findWholeChain(const uint8_t* data, size_t size, size_t from) {
    // When a candidate's chain fails, the search starts again from the next byte.
    for (size_t at = findMajorSync(data, size, from); at < size; at = findMajorSync(data, size, at + 1))
        if (walkUnitChain(data, size, at, 2).majorSyncs >= 2) return at;
    return size;
}
