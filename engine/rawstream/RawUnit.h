#pragma once
// Classification of one unit of a raw TrueHD/MLP/AC-3 stream.
#include <cstddef>
#include <cstdint>

constexpr size_t kRawUnitHeaderBytes = 8;
// Bytes 4-7 of a unit that carries a major sync.
constexpr uint32_t kTrueHDMajorSyncWord = 0xF8726FBA;
constexpr uint32_t kMlpMajorSyncWord = 0xF8726FBB;

struct RawUnit {
    enum Kind { TrueHDSync, MlpSync, Ac3, NoSync } kind;
    uint32_t length;  // bytes
};

// Classifies the unit at data (at least kRawUnitHeaderBytes available).
// False for an AC-3 frame with an invalid fscod or frmsizecod, or when the
// header cannot be read.
bool classifyRawUnit(const uint8_t* data, size_t available, RawUnit* unit);
