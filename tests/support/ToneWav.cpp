/*
 * Makes one sine per channel as interleaved floats, then rounds them to 16-bit little-endian PCM
 * and wraps that in a WAV built by WavBuilder.
 */
#include "support/ToneWav.h"

#include <cmath>

#include "support/TestFiles.h"
#include "support/WavBuilder.h"

std::vector<float> toneSamples(int rate, const std::vector<double>& frequencies, int64_t frames) {
    const size_t channels = frequencies.size();
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int64_t j = 0; j < frames; ++j)
        for (size_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(j) * channels + c] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * frequencies[c] * static_cast<double>(j) / rate));
    return samples;
}

void writeToneWav(const std::string& path, int rate, const std::vector<double>& frequencies, int64_t frames,
                  uint32_t mask) {
    const auto channels = static_cast<uint16_t>(frequencies.size());
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(frames) * channels * 2);
    for (float v : toneSamples(rate, frequencies, frames))
        appendLe(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))), 2);
    WavBuilder wav;
    if (mask) wav.fmtExtensible(channels, static_cast<uint32_t>(rate), 16, mask, 1);
    else wav.fmt(1, channels, static_cast<uint32_t>(rate), 16);
    writeFile(path, wav.chunk("data", data).bytes());
}
