#include "engine/output/OutFlac.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/samplefmt.h>
}

int OutFlac::codecId() const { return AV_CODEC_ID_FLAC; }

// The first format the encoder offers is 16-bit: deeper streams would lose
// their low bits, so they go in as 32-bit (the encoder keeps 24 of them).
int OutFlac::encoderSampleFormat(const AVCodec*) const {
    return settings->bitsPerSample > 16 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
}
