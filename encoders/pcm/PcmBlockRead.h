#pragma once
// Reads whole blocks from a PcmReader: a reader may hand back fewer frames
// than asked before its input ends, and an encoder needs full blocks.
#include <cstdint>

#include "encoders/pcm/PcmReader.h"

// Fills out with frames frames: what the input still holds (fewer only at
// its end), then silence. The count read, or -1 after the log line
// "Could not read the input files".
int32_t readPcmBlock(PcmReader& reader, void* out, int32_t frames);
