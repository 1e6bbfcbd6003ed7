#pragma once
// Fixed-point helpers shared by the encoder's steps.
#include <cstdint>

#include "encoders/dts/DcaTables.h"

// Rounded upper half of a signed product: (a * b + 2^31) >> 32. Callers keep a * b within 64 bits.
inline int64_t dcaRound(int64_t a, int64_t b) {
    return (a * b + (int64_t(1) << 31)) >> 32;
}

inline int32_t dcaRound32(int32_t a, int32_t b) {
    return static_cast<int32_t>(dcaRound(a, b));
}

// Cosine of 2 pi n / 2048 for any n, negative angles included.
inline int32_t dcaCos(const DcaFormulaTables& t, int64_t n) {
    return t.cosine[n & 2047];
}

// Magnitude, with the most negative value taken as 2^31.
inline uint32_t dcaMagnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Level in cB of a magnitude: 0 at full scale, -2047 for 0. The largest index j whose entry is
// at least v, found from the bucket of v's top bits and at most a step or two down.
inline int32_t dcaLevel(const DcaFormulaTables& t, uint32_t v) {
    int32_t j;
    if (v < 256) {
        j = t.levelBucket[0][v];
    } else {
        const int k = 31 - __builtin_clz(v);
        j = t.levelBucket[k][(v >> (k - 8)) & 255];
    }
    while (j > 0 && t.levelToCb[j] < v) --j;
    return -j;
}

// The same by the plain binary search over the table (kept for the tests to compare).
inline int32_t dcaLevelSearch(const DcaFormulaTables& t, uint32_t v) {
    int32_t j = 0;
    for (int32_t s = 1024; s > 0; s >>= 1)
        if (t.levelToCb[j + s] >= v) j += s;
    return -j;
}

// Sum of two levels as powers. logAdd[255] is 0, so clamping the distance to 255 gives the
// larger level unchanged for every distance of 256 or more, without a branch.
inline int32_t dcaLogAdd(const DcaFormulaTables& t, int32_t x, int32_t y) {
    const int32_t hi = x > y ? x : y;
    int32_t d = x > y ? x - y : y - x;
    d = d < 255 ? d : 255;
    return hi + t.logAdd[d];
}
