// Noise-offset search, scale factors and quantization of one frame.
#include "encoders/dts/DcaArith.h"
#include "encoders/dts/dcaenc.h"

namespace {

// Maps a margin s (peak minus mask minus noise offset) to an allocation index and marks its class
// in kinds: 1 for a negative margin (index 1), 2 for the graded ranges starting at 0 and 222, and
// 4 for 1312 or more (the top index 26).
int32_t abitsForMargin(int32_t s, int32_t& kinds) {
    if (s >= 1312) {
        kinds |= 4;
        return 26;
    }
    if (s >= 222) {
        kinds |= 2;
        return 8 + static_cast<int32_t>(dcaRound(s - 222, 69000000));
    }
    if (s >= 0) {
        kinds |= 2;
        return 2 + static_cast<int32_t>(dcaRound(s, 106000000));
    }
    kinds |= 1;
    return 1;
}

// Adding 2^(shift-1) before the arithmetic shift rounds to nearest, so shift must be at least 1.
int32_t quantize(int32_t x, DcaQuantizer q) {
    return static_cast<int32_t>((dcaRound(x, q.multiplier) + (int64_t(1) << (q.shift - 1))) >> q.shift);
}

}  // namespace

// Overwrites abits and consumedBits on every call, so the stored allocation always belongs to the
// last offset tried; the return value is the OR of every band's kinds.
int32_t dcaenc::tryNoiseLevel(DcaencContext* c, int32_t noise) {
    int32_t bits = 132 + 493 * c->fullbandChannels;
    if (c->flags & DcaFlagLfe) bits += 72;
    if (c->flags & DcaFlagIecWrap) bits += (c->flags & DcaFlagWords14) ? 56 : 64;
    int32_t kinds = 0;
    for (int ch = 0; ch < c->fullbandChannels; ++ch) {
        for (int b = 0; b < 32; ++b) {
            const int32_t a = abitsForMargin(c->peakCb[b][ch] - c->bandMask[b] - noise, kinds);
            c->abits[b][ch] = a;
            bits += DcaBitConsumptionTable[a];
        }
    }
    c->consumedBits = bits;
    return kinds;
}

void dcaenc::allocateBits(DcaencContext* c) {
    int32_t n = c->noiseOffset;
    tryNoiseLevel(c, n);
    bool refine = true;
    if (c->consumedBits > c->frameBits) {
        do {
            n += 128;
            tryNoiseLevel(c, n);
        } while (c->consumedBits > c->frameBits);
    } else {
        int32_t kinds = 0;
        for (;;) {
            // Exactly 4 means the last fitting trial put every band at index 26, and that trial
            // was at the current n, so abits already match n and no refinement is needed.
            if (kinds == 4) {
                refine = false;  // every band already at the finest step
                break;
            }
            kinds = tryNoiseLevel(c, n - 128);
            if (c->consumedBits > c->frameBits) break;
            n -= 128;
        }
    }
    if (refine) {
        // Steps 64 down to 1 sum to 127, so n stays above the known failing n-128; if n-64 fails
        // and n-32 fits, n drops by 32 and n-48 is tried next.
        for (int32_t s = 64; s >= 1; s >>= 1) {
            tryNoiseLevel(c, n - s);
            if (c->consumedBits <= c->frameBits) n -= s;
        }
        // The last trial may have been a failing n-s, so the chosen n is priced again to restore
        // its abits.
        tryNoiseLevel(c, n);
    }
    // Lower offsets change nothing; stopping here keeps long runs from drifting toward overflow.
    c->noiseOffset = n < lowestNoiseOffset ? lowestNoiseOffset : n;
}

// Binary search from 127 that moves to c-d whenever the peak, scaled by that factor and the step
// size, quantizes within limit, the largest magnitude the allocation's levels can code.
int32_t dcaenc::chooseScale(int32_t peakCb, int32_t abits, DcaQuantizer* quantizer) {
    const DcaFormulaTables& t = dcaFormulaTables();
    const DcaQuantizer step = DcaStepSizeTable[abits];
    const int64_t limit = (DcaQuantLevelsTable[abits] - 1) / 2;
    const int64_t amp = t.levelToCb[-peakCb];
    int32_t c = 127;
    for (int32_t d = 64; d >= 1; d >>= 1) {
        const int32_t k = c - d;
        const DcaQuantizer sf = DcaScaleFactorTable[k];
        const int32_t shift = step.shift + sf.shift - 17;
        if (shift < 1) continue;
        const int64_t q = (dcaRound(amp, dcaRound(sf.multiplier, step.multiplier)) + (int64_t(1) << (shift - 1))) >> shift;
        if (q <= limit) c = k;
    }
    if (c > 124) c = 124;
    const DcaQuantizer sf = DcaScaleFactorTable[c];
    quantizer->multiplier = dcaRound32(sf.multiplier, step.multiplier);
    quantizer->shift = step.shift + sf.shift - 17;
    return c;
}

// Must follow allocateBits, since each band's scale depends on its abits; the LFE always uses
// index 11.
void dcaenc::chooseScales(DcaencContext* c) {
    for (int ch = 0; ch < c->fullbandChannels; ++ch)
        for (int b = 0; b < 32; ++b)
            c->scaleIndex[b][ch] = chooseScale(c->peakCb[b][ch], c->abits[b][ch], &c->quantizer[b][ch]);
    if (c->flags & DcaFlagLfe) c->lfeScaleIndex = chooseScale(c->lfePeakCb, 11, &c->lfeQuantizer);
}

void dcaenc::quantizeSubbands(DcaencContext* c) {
    for (int j = 0; j < 16; ++j)
        for (int b = 0; b < 32; ++b)
            for (int ch = 0; ch < c->fullbandChannels; ++ch) c->quantized[j][b][ch] = quantize(c->subbands[j][b][ch], c->quantizer[b][ch]);
}
