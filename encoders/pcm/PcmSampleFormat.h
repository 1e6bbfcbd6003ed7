#pragma once
// Sample formats of the WAV reader, in the file and in memory. Samples in
// memory are little-endian; S20 and S24 sit sign-extended in 32-bit words.
#include <cstdint>

enum class PcmSampleFormat : int32_t { U8 = 0, S8, S16, S20, S24, S32, FLT, DBL };

constexpr int PcmFormatCount = 8;
constexpr int32_t PcmFormatBits[PcmFormatCount] = {8, 8, 16, 20, 24, 32, 32, 64};
constexpr int32_t PcmFormatBytes[PcmFormatCount] = {1, 1, 2, 4, 4, 4, 4, 8};

// WAV speaker masks for 1 to 6 channels when the file gives none.
constexpr uint32_t PcmDefaultChannelMasks[6] = {0x4, 0x3, 0x103, 0x107, 0x37, 0x3F};

// The default mask for a channel count, 0 outside 1..6.
constexpr uint32_t pcmDefaultChannelMask(int channels) {
    return channels >= 1 && channels <= 6 ? PcmDefaultChannelMasks[channels - 1] : 0;
}
