#pragma once
// Reads whole blocks from a PcmReader: a reader may hand back fewer frames
// than asked before its input ends, and an encoder needs full blocks.
#include <cstdint>

#include "encoders/PcmReader.h"

// Fills out with up to frames frames; fewer only at the end of the input.
// The count read, or -1 when a read failed.
int32_t readPcmBlock(PcmReader& reader, void* out, int32_t frames);
