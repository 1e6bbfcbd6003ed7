#pragma once
// The probe's view of a raw TrueHD/MLP/AC-3 stream: a chain of units, each
// unit's length leading to the next.
#include <cstddef>

#include "engine/rawstream/RawUnit.h"

// A core has an AC-3 frame every 1536 samples, at most 39 TrueHD units of 40
// samples apart: this many units after a major sync show whether one is there.
constexpr int kUnitsToSeeACore = 40;

// What the units of one chain hold; only units that end inside the data count.
struct UnitChainNotes {
    int units = 0;
    int majorSyncs = 0;      // TrueHD and MLP
    int ac3Frames = 0;
    bool trueHD = false;     // a TrueHD major sync was seen
    bool mlp = false;        // an MLP major sync was seen
    bool extension = false;  // a TrueHD major sync announced the extension
};

// Walks the chain from `start` until the data ends, a unit cannot be walked
// (damaged, or of length 0), or it has seen `syncsWanted` major syncs and
// either an AC-3 frame or kUnitsToSeeACore units after the first of them.
UnitChainNotes walkUnitChain(const uint8_t* data, size_t size, size_t start, int syncsWanted);

// Offset of the first unit at or after `from` whose bytes 4-7 hold a major
// sync word; `size` when there is none.
size_t findMajorSync(const uint8_t* data, size_t size, size_t from);

// Offset of the first unit at or after `from` with a major sync whose chain
// reaches a second major sync: a stream that begins anywhere (a cut, a
// damaged start) is whole from there. `size` when there is none.
size_t findWholeChain(const uint8_t* data, size_t size, size_t from);
