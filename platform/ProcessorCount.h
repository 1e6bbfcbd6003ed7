#pragma once
// The processors this process may run on, counted as FFmpeg counts them for
// its decoders' and encoders' "auto" threads, so that our own threads follow
// the same count (and a forced count, av_cpu_force_count, moves both).
int processorCount();
