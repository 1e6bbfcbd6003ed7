/*
 * Supplies two DcaKernels tables: scalar loops, and AVX2 versions of the window, modulate and
 * spread steps. A processor check on first use picks between them. The vector forms split the same
 * sums into eight-lane chunks. roundProduct forms the rounded products of the even and odd 32-bit
 * lanes separately and blends them back. spread fetches logAdd entries with a gather.
 * dcaPlainKernels always returns the scalar table, so both forms can be compared.
 */
#include "encoders/dts/DcaKernels.h"

#include <immintrin.h>

#include "encoders/dts/DcaArith.h"

namespace {

// The window's taps of one phase sum to under 2^31 in magnitude, so a[i] never leaves 32 bits.
void windowPlain(const int32_t* x, const int32_t* w, int32_t* a) {
    for (int i = 0; i < 64; ++i) a[i] = 0;
    for (int p = 0; p < 512; p += 64)
        for (int i = 0; i < 64; ++i) a[i] += dcaRound32(x[p + i], w[p + i]);
}

// Each term is rounded, shifted right by 3 and added into a 64-bit sum, so the 32 terms cannot
// overflow out[b].
void modulatePlain(const int32_t* folded, const int32_t (*mt)[32], int64_t* out) {
    for (int b = 0; b < 32; ++b) out[b] = 0;
    for (int k = 0; k < 32; ++k)
        for (int b = 0; b < 32; ++b) out[b] += dcaRound32(folded[k], mt[k][b]) >> 3;
}

// acc is updated in place, and the smallest new value is tracked in the same pass.
int32_t spreadPlain(const DcaFormulaTables& t, int32_t* acc, const int16_t* gain, int32_t excitation) {
    int32_t low = acc[0] = dcaLogAdd(t, acc[0], gain[0] - excitation);
    for (int n = 1; n < 16; ++n) {
        acc[n] = dcaLogAdd(t, acc[n], gain[n] - excitation);
        if (acc[n] < low) low = acc[n];
    }
    return low;
}

// R(x * y) of eight lanes: (x * y + 2^31) >> 32 is the high half of each 64-bit sum.
__attribute__((target("avx2"))) inline __m256i roundProduct(__m256i x, __m256i y) {
    const __m256i half = _mm256_set1_epi64x(int64_t(1) << 31);
    const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(x, y), half);
    // _mm256_mul_epi32 reads only the low dword of each 64-bit lane, so shifting both operands
    // right by 32 brings the odd lanes within its reach.
    const __m256i odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32)), half);
    // even's high halves are shifted down into the even dwords, while odd already holds its high
    // halves in the odd dwords, so mask 0xAA takes each dword from the right source.
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

__attribute__((target("avx2"))) void windowAvx2(const int32_t* x, const int32_t* w, int32_t* a) {
    for (int i = 0; i < 64; i += 8) {
        __m256i sum = _mm256_setzero_si256();
        for (int p = 0; p < 512; p += 64) {
            const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + p + i));
            const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + p + i));
            sum = _mm256_add_epi32(sum, roundProduct(xv, wv));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i), sum);
    }
}

// Sixteen terms of at most 2^27 in magnitude fit 32 bits; the two halves are joined in 64 bits.
__attribute__((target("avx2"))) void modulateAvx2(const int32_t* folded, const int32_t (*mt)[32], int64_t* out) {
    for (int b = 0; b < 32; b += 8) {
        __m256i halves[2];
        for (int h = 0; h < 2; ++h) {
            __m256i sum = _mm256_setzero_si256();
            for (int k = 16 * h; k < 16 * h + 16; ++k) {
                const __m256i f = _mm256_set1_epi32(folded[k]);
                const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&mt[k][b]));
                sum = _mm256_add_epi32(sum, _mm256_srai_epi32(roundProduct(f, m), 3));
            }
            halves[h] = sum;
        }
        alignas(32) int32_t lo[8], hi[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lo), halves[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(hi), halves[1]);
        // Adding the two 16-term halves in 64 bits matches the scalar 64-bit sum, provided each
        // half stayed within 32 bits.
        for (int l = 0; l < 8; ++l) out[b + l] = int64_t(lo[l]) + hi[l];
    }
}

__attribute__((target("avx2"))) int32_t spreadAvx2(const DcaFormulaTables& t, int32_t* acc, const int16_t* gain,
                                                   int32_t excitation) {
    const __m256i e = _mm256_set1_epi32(excitation);
    const __m256i cap = _mm256_set1_epi32(255);
    __m256i low = _mm256_set1_epi32(INT32_MAX);
    for (int half = 0; half < 16; half += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(acc + half);
        const __m256i x = _mm256_loadu_si256(p);
        const __m128i g16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + half));
        const __m256i y = _mm256_sub_epi32(_mm256_cvtepi16_epi32(g16), e);
        const __m256i hi = _mm256_max_epi32(x, y);
        // This mirrors dcaLogAdd: the max is the louder level, and the distance, clamped to 255,
        // indexes logAdd through a gather with a 4-byte scale.
        const __m256i d = _mm256_min_epi32(_mm256_abs_epi32(_mm256_sub_epi32(x, y)), cap);
        const __m256i r = _mm256_add_epi32(hi, _mm256_i32gather_epi32(t.logAdd, d, 4));
        _mm256_storeu_si256(p, r);
        low = _mm256_min_epi32(low, r);
    }
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    // 0x4E swaps the 64-bit halves and 0xB1 swaps neighbouring dwords, so lane 0 ends up holding
    // the minimum of all 16 results.
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0xB1));
    return _mm_cvtsi128_si32(m);
}

const DcaKernels kPlain = {windowPlain, modulatePlain, spreadPlain};
const DcaKernels kAvx2 = {windowAvx2, modulateAvx2, spreadAvx2};

}  // namespace

const DcaKernels& dcaKernels() {
    // The static reference is set on the first call only, so the processor check runs once and
    // every later call returns the same table.
    static const DcaKernels& kernels = __builtin_cpu_supports("avx2") ? kAvx2 : kPlain;
    return kernels;
}

const DcaKernels& dcaPlainKernels() {
    return kPlain;
}
