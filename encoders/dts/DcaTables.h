#pragma once
// Constant tables of the DTS core encoder.
#include <cstdint>

// (multiplier, shift) pair: x quantizes to (R(x * multiplier) + 2^(shift-1)) >> shift.
struct DcaQuantizer {
    int32_t multiplier;
    int32_t shift;
};

extern const int32_t DcaSampleRateTable[9];
extern const int32_t DcaSfreqCodeTable[9];
extern const int32_t DcaFullbandChannelsTable[10];
extern const int32_t DcaBitRateTable[32];

// Indexed by ABITS 0..27 (0 and 27 unused).
extern const int32_t DcaQuantLevelsTable[28];
extern const int32_t DcaBitConsumptionTable[28];
extern const DcaQuantizer DcaStepSizeTable[28];

extern const int32_t DcaBandSpectrum[2][8];  // row 0 perfect, row 1 lossy

// From the coefficient files (generated).
extern const int32_t DcaQmfWindowPerfect[512];
extern const int32_t DcaQmfWindowLossy[512];
extern const int32_t DcaLfeFirTable[512];
extern const int32_t DcaSf7Table[125];
extern const DcaQuantizer DcaScaleFactorTable[128];

// [sample-rate index][filter][line], in cB (generated).
extern const int16_t DcaAuditoryFilterTable[9][25][256];

// Tables defined by formulas, computed once in double precision.
struct DcaFormulaTables {
    int32_t cosine[2048];      // (2^31 - 1) cos(2 pi n / 2048)
    uint8_t bitReverse[256];
    uint32_t levelToCb[2048];  // (2^31 - 1) 10^(-j / 200)
    int32_t logAdd[256];       // 100 log10(1 + 10^(-d / 100))
    // Level search shortcut: the level index of the smallest magnitude of each bucket of
    // magnitudes that share their top 9 bits (buckets below 256 hold one magnitude each).
    int16_t levelBucket[32][256];
};
const DcaFormulaTables& dcaFormulaTables();
