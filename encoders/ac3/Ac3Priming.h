#pragma once
// FFmpeg's AC-3 encoder overlaps each frame's transform with the last
// initial_padding (256) samples of the frame before, so a decoder gives every
// frame that many samples late and the last of them only with a frame that
// follows. Primed, the encoder first takes a frame of silence ending with the
// first input samples, whose packet is not written, and after the last input
// sample enough silence to carry it out of the overlap. The written packets
// then decode to every input sample in place (the first 256 close but not
// exact: they miss the overlap of the dropped frame), in whole frames.
#include <cstdint>

struct AVCodecContext;

struct Ac3Priming {
    int lead = 0;           // silence before the first input sample
    int packetsToDrop = 0;  // packets of the priming frame
    int endSilence = 0;     // silence after the last input sample
    // Time of the priming frame, so that the first written packet, and the
    // first sample it decodes to, is at 0.
    int64_t firstPts() const { return -lead; }
};

// What the opened encoder needs; nothing for an encoder whose overlap is
// missing or not shorter than its frame.
Ac3Priming ac3Priming(const AVCodecContext* encoder);
