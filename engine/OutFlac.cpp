/*
 * Selects FFmpeg's FLAC encoder for the muxed FLAC output.
 */
#include "engine/OutFlac.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

int OutFlac::codecId() const { return AV_CODEC_ID_FLAC; }
