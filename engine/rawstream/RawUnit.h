#pragma once
// One unit of a raw TrueHD/MLP/AC-3 stream, as its first bytes describe it.
#include <cstddef>
#include <cstdint>

constexpr size_t kRawUnitHeaderBytes = 8;
// Bytes 4-7 of a unit that carries a major sync.
constexpr uint32_t kTrueHDMajorSyncWord = 0xF8726FBA;
constexpr uint32_t kMlpMajorSyncWord = 0xF8726FBB;
constexpr int kMaxSubstreams = 4;

inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline bool isMajorSyncWord(uint32_t word) { return word == kTrueHDMajorSyncWord || word == kMlpMajorSyncWord; }

struct RawUnit {
    enum Kind { TrueHDSync, MlpSync, Ac3, NoSync } kind = NoSync;
    uint32_t length = 0;  // bytes
    // TrueHD/MLP only: the input timing of the unit's first sample, in
    // samples modulo 65536, and where each substream's data end.
    uint16_t timing = 0;
    int substreams = 0;
    uint32_t dataStart = 0;
    uint32_t substreamEnd[kMaxSubstreams] = {};
    bool substreamChecked[kMaxSubstreams] = {};  // ends with a parity byte and a CRC
    bool majorSync() const { return kind == TrueHDSync || kind == MlpSync; }
};
