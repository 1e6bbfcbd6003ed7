#pragma once
// Builders of raw TrueHD/MLP/AC-3 streams for the probe and split tests.
#include <cstdint>
#include <string>
#include <vector>

#include "support/CoreSplit.h"  // interleaveCore

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTrueHDMajorSync = 0xF8726FBA;
constexpr uint32_t kMlpMajorSync = 0xF8726FBB;

// A TrueHD/MLP access unit of `length` bytes (even, at most 8190); with a
// major sync word in bytes 4-7 when sync is nonzero, and then the extension
// flag (byte 29 bit 0) and value (byte 30 bits 3-0). The rest is filler.
Bytes trueHdUnit(uint32_t length, uint32_t sync = 0, bool extensionFlag = false, unsigned extensionValue = 0);
// Gives the units made by trueHdUnit the input timing of a stream, 40
// samples (one 48 kHz unit) apart from `first` on; the check nibble follows.
void stampTiming(std::vector<Bytes*> units, uint16_t first = 0);
// `units` major-sync units of 4104 bytes with three substreams each, every
// check in order, then the first 8 bytes of a unit: its header and two of
// its three directory entries (511 units: 2 MiB in all).
Bytes unitCutInItsDirectory(int units);
// An AC-3 sync frame header for fscod/frmsizecod padded with filler to `length` bytes.
Bytes ac3Frame(unsigned fscod, unsigned frmsizecod, uint32_t length);
// Frame length that FFmpeg's AC-3 header parser gives for the pair; 0 when it refuses it.
uint32_t ffmpegAc3FrameBytes(unsigned fscod, unsigned frmsizecod);

Bytes concat(const std::vector<Bytes>& parts);

// Streams made by Debian's ffmpeg from one stereo 48 kHz sine source.
struct EncodedStreams {
    std::string sourceWav;
    std::string trueHd;  // raw TrueHD access units, 40 samples each
    std::string ac3;     // raw AC-3 at 640 kbit/s, 1536 samples a frame
};
EncodedStreams encodeWithFfmpeg(const std::string& folder, double seconds);

// The units of a raw stream of TrueHD/MLP units and AC-3 frames, in order.
std::vector<Bytes> rawStreamUnits(const Bytes& stream);
