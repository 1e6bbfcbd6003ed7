#pragma once
// Converters from every sample format to every other, on runs of samples.
#include <cstdint>

#include "encoders/pcm/PcmSampleFormat.h"

// out and in are distinct buffers; a count of 0 or less converts nothing.
using PcmConverter = void (*)(void* out, const void* in, int32_t count);

// Indexed [source format][read format].
extern const PcmConverter PcmConverterTable[PcmFormatCount][PcmFormatCount];
