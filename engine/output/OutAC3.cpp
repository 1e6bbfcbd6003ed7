/*
 * Names the AC-3 encoder that MuxedOutput finds and opens.
 */
#include "engine/output/OutAC3.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

int OutAC3::codecId() const { return AV_CODEC_ID_AC3; }
