/*
 * Chooses a little-endian PCM encoder by bit depth and asks the muxer for an RF64 header.
 */
#include "engine/OutWav.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/dict.h>
}

int OutWav::codecId() const {
    switch (settings->bitsPerSample) {
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    // Any depth other than 24 or 32 falls back to 16 bits.
    default: return AV_CODEC_ID_PCM_S16LE;
    }
}

int64_t OutWav::bitRate() const {
    // 24 bits at 48000 Hz with 6 channels gives 6912000 bit/s.
    return int64_t(settings->bitsPerSample) * settings->sampleRate * settings->channels;
}

void OutWav::headerOptions(AVDictionary** options) const { av_dict_set(options, "rf64", "1", 0); }
