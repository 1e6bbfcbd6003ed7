#pragma once
// The 44-byte header of a mono PCM WAV file of the per-channel output.
#include <array>
#include <cstdint>

using WavHeader = std::array<uint8_t, 44>;

// What a channel file starts with: its real format, and sizes that claim
// the largest file, so that a file cut short (a run killed) still opens.
WavHeader wavHeaderTemplate(uint32_t sampleRate, uint16_t bitsPerSample);
// The finished header; sizes beyond 32 bits stop at the template's.
WavHeader wavChannelHeader(uint64_t dataSize, uint32_t sampleRate, uint16_t bitsPerSample);
