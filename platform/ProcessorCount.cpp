/*
 * Returns FFmpeg's processor count, never less than one.
 */
#include "platform/ProcessorCount.h"

#include <algorithm>

extern "C" {
#include <libavutil/cpu.h>
}

int processorCount() { return std::max(1, av_cpu_count()); }
