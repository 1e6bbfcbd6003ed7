/*
 * Names the AAC encoder that MuxedOutput finds and opens.
 */
#include "engine/output/OutAAC.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

int OutAAC::codecId() const { return AV_CODEC_ID_AAC; }
