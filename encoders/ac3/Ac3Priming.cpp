/*
 * Derives the priming from the opened encoder. For example, frame_size 1536 and initial_padding
 * 256 give 1280 samples of lead, one dropped packet and 256 samples of end silence.
 */
#include "encoders/ac3/Ac3Priming.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

Ac3Priming ac3Priming(const AVCodecContext* encoder) {
    Ac3Priming p;
    const int overlap = encoder->initial_padding;
    const int frameSize = encoder->frame_size;
    if (overlap <= 0 || overlap >= frameSize) return p;
    p.lead = frameSize - overlap;
    p.packetsToDrop = 1;
    p.endSilence = overlap;
    return p;
}
