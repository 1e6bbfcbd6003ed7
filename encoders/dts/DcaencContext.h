#pragma once
// Per-stream state of the DTS core encoder. Arrays by channel have six slots
// (five full-band channels plus the LFE); sample arrays are [sample or block][band][channel].
#include <cstdint>

#include "encoders/dts/DcaTables.h"

struct DcaencContext {
    int32_t sampleRateIndex;
    int32_t channelConfig;      // AMODE
    int32_t channels;           // full-band channels + LFE
    int32_t fullbandChannels;
    int32_t flags;
    int32_t rateCode;
    int32_t frameBits;
    const int32_t* qmfWindow;
    const int32_t* bandSpectrum;
    int32_t history[512][6];
    int32_t subbands[16][32][6];
    int32_t quantized[16][32][6];
    int32_t peakCb[32][6];
    int32_t lfeSamples[8];
    int32_t lfePeakCb;
    int32_t maskingCurves[2][256];
    int32_t abits[32][6];
    int32_t scaleIndex[32][6];
    DcaQuantizer quantizer[32][6];
    int32_t lfeScaleIndex;
    DcaQuantizer lfeQuantizer;
    int32_t effectiveCurve[256];
    int32_t bandMask[32];
    int32_t noiseOffset;
    int32_t consumedBits;
    uint32_t bitWord;
    int32_t bitCount;
    uint8_t* output;
};
