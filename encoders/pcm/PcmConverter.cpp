/*
 * Builds converters between all eight sample formats from one template: convertRun handles a run,
 * convertOne a single sample, and the macro lays out every source and destination pair in the
 * table. Integer pairs shift by the difference in bit depth, integers become floats by dividing by
 * 2^(bits-1), floats become integers by the reverse scaling with clamping, and equal formats are
 * copied unchanged.
 */
#include "encoders/pcm/PcmConverter.h"

#include <cstring>

namespace {

// Formats 3, 4 and 5 share 32-bit storage and differ only in their bit count.
template <int F> struct Sample;
template <> struct Sample<0> { using T = uint8_t; };
template <> struct Sample<1> { using T = int8_t; };
template <> struct Sample<2> { using T = int16_t; };
template <> struct Sample<3> { using T = int32_t; };
template <> struct Sample<4> { using T = int32_t; };
template <> struct Sample<5> { using T = int32_t; };
template <> struct Sample<6> { using T = float; };
template <> struct Sample<7> { using T = double; };

constexpr int U8 = static_cast<int>(PcmSampleFormat::U8);
constexpr int S32 = static_cast<int>(PcmSampleFormat::S32);

constexpr bool isFloat(int f) { return f >= static_cast<int>(PcmSampleFormat::FLT); }
constexpr int bits(int f) { return PcmFormatBits[f]; }

// Integer samples as signed values; U8 has its zero at 128.
template <int S>
inline int32_t toSigned(typename Sample<S>::T v) {
    if constexpr (S == U8) return static_cast<int32_t>(v) - 128;
    else return static_cast<int32_t>(v);
}

template <int S, int D>
inline typename Sample<D>::T convertOne(typename Sample<S>::T v) {
    using Out = typename Sample<D>::T;
    if constexpr (!isFloat(S) && !isFloat(D)) {
        const int32_t s = toSigned<S>(v);
        int32_t r;
        // Widening multiplies: a left shift of a negative value is undefined.
        if constexpr (bits(D) >= bits(S)) r = s * (int32_t(1) << (bits(D) - bits(S)));
        else r = s >> (bits(S) - bits(D));
        // Adds back the offset of 128 and keeps the low byte, so a signed -128 becomes 0.
        if constexpr (D == U8) return static_cast<Out>((r + 128) & 0xFF);
        else return static_cast<Out>(r);
    } else if constexpr (!isFloat(S)) {
        // Single precision even for DBL, so both float targets agree.
        constexpr float scale = 1.0f / static_cast<float>(int64_t(1) << (bits(S) - 1));
        const float f = static_cast<float>(toSigned<S>(v)) * scale;
        return static_cast<Out>(f);
    } else if constexpr (isFloat(D)) {
        return static_cast<Out>(v);
    } else if constexpr (D == S32) {
        using V = typename Sample<S>::T;
        // An input of +1.0 scales to 2^31, which int32 cannot hold, so it clamps to INT32_MAX.
        const V x = v * V(2147483648.0);
        if (x >= V(2147483648.0)) return INT32_MAX;
        if (!(x > V(-2147483648.0))) return INT32_MIN;  // NaN too
        return static_cast<int32_t>(x);
    } else {
        using V = typename Sample<S>::T;
        constexpr int64_t full = int64_t(1) << (bits(D) - 1);
        constexpr V lo = D == U8 ? V(0) : V(-full);
        constexpr V hi = D == U8 ? V(255) : V(full - 1);
        // For an 8-bit target full is 128, so 0.5 becomes 64, then 192 after the U8 offset; the
        // final cast truncates toward zero.
        V x = v * V(full);
        if constexpr (D == U8) x = x + V(128);
        if (x > hi) x = hi;
        else if (!(x > lo)) x = lo;  // NaN too
        return static_cast<Out>(static_cast<int32_t>(x));
    }
}

template <int S, int D>
void convertRun(void* out, const void* in, int32_t count) {
    if (count <= 0) return;
    // Equal formats copy bytes; the __restrict pointers below rely on out and in not overlapping.
    if constexpr (S == D) {
        std::memcpy(out, in, static_cast<size_t>(count) * PcmFormatBytes[S]);
    } else {
        auto* __restrict o = static_cast<typename Sample<D>::T*>(out);
        const auto* __restrict i = static_cast<const typename Sample<S>::T*>(in);
        for (int32_t k = 0; k < count; ++k) o[k] = convertOne<S, D>(i[k]);
    }
}

}  // namespace

#define PCM_CONVERTER_ROW(s)                                                                   \
    {                                                                                          \
        &convertRun<s, 0>, &convertRun<s, 1>, &convertRun<s, 2>, &convertRun<s, 3>,            \
            &convertRun<s, 4>, &convertRun<s, 5>, &convertRun<s, 6>, &convertRun<s, 7>         \
    }

const PcmConverter PcmConverterTable[PcmFormatCount][PcmFormatCount] = {
    PCM_CONVERTER_ROW(0), PCM_CONVERTER_ROW(1), PCM_CONVERTER_ROW(2), PCM_CONVERTER_ROW(3),
    PCM_CONVERTER_ROW(4), PCM_CONVERTER_ROW(5), PCM_CONVERTER_ROW(6), PCM_CONVERTER_ROW(7),
};
