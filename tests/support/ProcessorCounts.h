#pragma once
// The processor counts a case runs with when its result could depend on
// threads: FFmpeg's frame-threaded decoders take one thread per processor
// (one more when there are several) and the stretch's pool one per channel
// up to the count, so one, two, odd few and many.
#include <vector>

inline const std::vector<int>& processorCounts() {
    static const std::vector<int> counts = {1, 2, 3, 5, 8};
    return counts;
}
