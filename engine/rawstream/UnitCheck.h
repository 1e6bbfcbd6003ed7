#pragma once
// Whether a unit of a raw TrueHD/MLP/AC-3 stream is whole. The split pass
// asks it of every unit before it keeps one: a length read from damaged
// bytes would lead it on out of step.
#include <cstddef>
#include <cstdint>

#include "engine/rawstream/RawUnit.h"

// Bytes at the start of a unit that checkUnitStart reads at most: the
// header, a major sync with every extension word, four substreams' directory.
constexpr size_t kUnitCheckBytes = 4 + 60 + 16;

// What a major sync says that the units after it need.
struct MajorSyncInfo {
    int substreams = 0;        // 0: no major sync seen
    uint32_t sampleRate = 0;   // 0 when the rate code is not one of the known
    uint32_t unitSamples = 0;  // samples per channel in each unit
    bool extension = false;    // TrueHD: the major sync announces the extension
};

// Checks what the first bytes of the unit at data tell: an AC-3 frame's sync
// word and a frame size code that exists; a TrueHD/MLP unit's length, its
// major sync's checksum when it has one, and the check nibble over its
// header and substream directory. `sync` is what the last major sync said,
// and is updated by a unit that carries one; a unit without one cannot be
// checked before a major sync was seen. With trueHdOnly, bytes that look
// like an AC-3 frame are read as a TrueHD unit (whose first bytes may be
// the same). Reads no byte at or past `available`.
bool checkUnitStart(const uint8_t* data, size_t available, MajorSyncInfo* sync, RawUnit* unit,
                    bool trueHdOnly = false);

enum class BodyCheck { Whole, Damaged, Unchecked };

// An AC-3 frame's two CRCs; a TrueHD/MLP unit's substream parity bytes and
// CRCs (Unchecked when a substream carries none). All of the unit's bytes
// must be at data.
BodyCheck checkUnitBody(const uint8_t* data, const RawUnit& unit);
