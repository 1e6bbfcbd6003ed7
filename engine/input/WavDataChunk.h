#pragma once
// Where the header of a RIFF, RF64 or Wave64 file says its samples lie, so that
// a file cut short before it is read can be told from a whole one (FFmpeg
// reads such a file to its end without a word).
#include <cstdint>
#include <string>

struct WavDataChunk {
    int64_t start = 0;  // first byte of the samples
    int64_t size = 0;   // bytes the header states
};

// False when the file is no WAVE or Wave64, has no data chunk, or states no size
// (0 or 0xFFFFFFFF, as streaming writers leave it).
bool statedWavData(const std::string& path, WavDataChunk* chunk);
