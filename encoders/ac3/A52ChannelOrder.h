#pragma once
// Which channels each A/52 coding mode carries, in A/52 order, and where each
// sits in WAV order. WAV order and FFmpeg's native order are both the order
// of the speaker bits, so a WAV index is also the FFmpeg plane.
extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstdint>

constexpr int A52MaxChannels = 6;

struct A52Channels {
    int count = 0;                          // full-band channels plus LFE
    AVChannel a52[A52MaxChannels] = {};     // A/52 order, LFE last
    int wavIndex[A52MaxChannels] = {};      // position of a52[i] in WAV order
    uint64_t mask = 0;                      // FFmpeg / WAV speaker mask
};

// Full-band channels of an acmod (0..7), 0 outside.
int a52FullBandChannels(int acmod);
// The channels of acmod with or without LFE; false for an acmod outside 0..7.
bool a52Channels(int acmod, bool lfe, A52Channels* out);
