#pragma once
// Helpers for the DTS encoder tests: signals, whole-stream encoding, and FFmpeg's dca decoder
// as an independent oracle (one packet per frame).
#include <cstdint>
#include <string>
#include <vector>

// Planar signal: samples[channel][t], full signed 32-bit scale.
using Planar = std::vector<std::vector<int32_t>>;

Planar toneSignal(int channels, int length, double frequency, int sampleRate, double amplitude);
// Independent noise per channel, low-passed (flat to about 1 kHz at 48 kHz, then falling steeply).
Planar bandLimitedNoise(int channels, int length, double amplitude, uint32_t seed);

// Writes the signal's top 16 bits as a 16-bit PCM WAV file, channels in the given order.
void writeWav16(const std::string& path, const Planar& signal, int sampleRate);

struct EncodedStream {
    std::vector<uint8_t> bytes;
    int frameBytes = 0;
    int frames = 0;
};
// Encodes the signal (channels in encoder order) with create/encodeFrame/destroy; frames is 0
// when create refuses. The last partial block is filled with silence.
EncodedStream encodeSignal(const Planar& signal, int sampleRate, int amode, int bitRate, int flags);

struct DecodedAudio {
    bool ok = false;
    std::string error;
    int sampleRate = 0;
    std::vector<std::string> channelNames;  // FFmpeg's names, e.g. "FL", "LFE"
    std::vector<std::vector<double>> samples;  // [channel][t], full scale 1.0
};
// Decodes fixed-size frames (IEC bursts stripped by the caller) through libavcodec's dca decoder.
DecodedAudio decodeDca(const std::vector<uint8_t>& stream, int frameBytes);

// Signal-to-noise ratio in dB of decoded[t + delay] against the source channel, and the gain.
struct Comparison {
    double snrDb;
    double gain;
};
Comparison compareChannel(const std::vector<int32_t>& source, const std::vector<double>& decoded, int delay);
