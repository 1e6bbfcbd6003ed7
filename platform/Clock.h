#pragma once
// Elapsed times. clock() under Wine is CPU time, so every elapsed time in the
// program comes from here.
#include <chrono>
#include <cstdint>

inline int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
