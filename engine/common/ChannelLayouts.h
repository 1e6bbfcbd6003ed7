#pragma once
// Channel-layout masks and their texts, with the defaults this program has
// always guessed for a bare channel count.
#include <cstdint>
#include <string>

// The layout assumed for a channel count when a stream states none
// (mono, stereo, 2.1, 4.0, 5.0, 5.1, 6.1, 7.1, hexadecagonal); 0 otherwise.
uint64_t defaultLayoutMask(int channels);

// "5.1(side)" for a known layout, "N channels (FL+FR+...)" for any other
// mask, "N channels" without a mask. channels <= 0 takes the mask's count.
std::string channelLayoutText(int channels, uint64_t mask);

struct AVChannelLayout;
// True for a count without a mask that has no speaker layout, not even
// FFmpeg's default (9, 11, 13 channels): its channels are only numbered.
bool withoutSpeakerLayout(uint64_t mask, int channels);
// FFmpeg's layout of the mask when it has `channels` channels, else FFmpeg's
// default layout for the count (unspecified order when it has none).
void ffmpegChannelLayout(AVChannelLayout* layout, uint64_t mask, int channels);
