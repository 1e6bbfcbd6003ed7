#pragma once
// Plays the encoding stage for output tests: puts interleaved samples into
// the encoder frame an output prepared, encodes, and writes the packets.
#include <cstdint>
#include <vector>

struct PipelineContext;

// Samples are full-scale signed 32-bit, interleaved; true when every frame
// was encoded and written and the encoder drained.
bool feedEncoder(PipelineContext& context, const std::vector<int32_t>& interleaved, int channels);

// Reproducible noise, interleaved, full-scale 32-bit.
std::vector<int32_t> noiseSamples(int frames, int channels, uint32_t seed = 1);
