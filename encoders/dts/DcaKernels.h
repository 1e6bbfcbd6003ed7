#pragma once
// Inner loops of the analysis in a plain form and, where the processor has AVX2, a vector form.
// Both forms give identical results.
#include <cstdint>

#include "encoders/dts/DcaTables.h"

struct DcaKernels {
    // a[i] = sum over p = 0, 64, ..., 448 of R(x[p + i] * w[p + i]), i = 0..63.
    void (*window)(const int32_t* x, const int32_t* w, int32_t* a);
    // out[b] = sum over k of (R(folded[k] * mt[k][b]) >> 3), b = 0..31.
    void (*modulate)(const int32_t* folded, const int32_t (*mt)[32], int64_t* out);
    // acc[n] = acc[n] (+) (gain[n] - excitation) as powers over 16 lines; returns the smallest acc[n].
    int32_t (*spread)(const DcaFormulaTables& t, int32_t* acc, const int16_t* gain, int32_t excitation);
};

const DcaKernels& dcaKernels();       // the fastest form this processor runs
const DcaKernels& dcaPlainKernels();  // the plain form
