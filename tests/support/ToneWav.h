#pragma once
// 16-bit PCM WAV files of sine tones, one frequency per channel, with an
// exact number of frames: inputs of the AC-3 encoder whose channels can be
// told apart after decoding.
#include <cstdint>
#include <string>
#include <vector>

// Interleaved samples (amplitude 0.5 of full scale) in -1..1.
std::vector<float> toneSamples(int rate, const std::vector<double>& frequencies, int64_t frames);
// A plain 16-bit WAV of those tones; mask > 0 writes an extensible header.
void writeToneWav(const std::string& path, int rate, const std::vector<double>& frequencies, int64_t frames,
                  uint32_t mask = 0);
