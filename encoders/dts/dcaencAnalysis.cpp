// Filter bank, LFE decimation, masking model and peak levels of one frame.
#include <cstdint>
#include <limits>

#include "encoders/dts/DcaArith.h"
#include "encoders/dts/DcaKernels.h"
#include "encoders/dts/dcaenc.h"

namespace {

// Clamps to plus or minus INT32_MAX rather than down to INT32_MIN, so the magnitude of every
// result also fits in int32.
int32_t saturate(int64_t v) {
    // Keeps extreme inputs (full-scale squares, DC at the most negative value) inside the sample range.
    const int64_t top = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v > top ? top : (v < -top ? -top : v));
}

// Channel c's 1024-sample span: previous block, then the current one.
void loadSpan(const DcaencContext* c, const int32_t* in, int ch, int32_t* span) {
    // history holds the previous block as [sample][channel]; the input is interleaved, so with 6
    // channels, channel 2 reads in[2], in[8], in[14] and so on.
    for (int t = 0; t < 512; ++t) span[t] = c->history[t][ch];
    for (int t = 0; t < 512; ++t) span[512 + t] = in[t * c->channels + ch];
}

struct ModulationTable {
    int32_t m[32][32];  // [k][band]
};

// Built once on first use; entry [k][b] is cosine entry 8*(((2b+1)(2k+65)) mod 256), so b=0, k=0
// reads entry 520.
const ModulationTable& modulationTable() {
    static const ModulationTable table = [] {
        const DcaFormulaTables& t = dcaFormulaTables();
        ModulationTable mt{};
        for (int b = 0; b < 32; ++b)
            for (int k = 0; k < 32; ++k) mt.m[k][b] = t.cosine[8 * (((2 * b + 1) * (2 * k + 65)) % 256)];
        return mt;
    }();
    return table;
}

// Largest gain of every auditory filter over each block of lines.
const int kBlockLines = 16;
const int kBlocks = 256 / kBlockLines;

struct FilterBlockPeaks {
    int32_t peak[9][25][kBlocks];
};

const FilterBlockPeaks& filterBlockPeaks() {
    static const FilterBlockPeaks table = [] {
        FilterBlockPeaks p{};
        for (int r = 0; r < 9; ++r)
            for (int f = 0; f < 25; ++f)
                for (int k = 0; k < kBlocks; ++k) {
                    int32_t top = -32768;
                    for (int n = k * kBlockLines; n < (k + 1) * kBlockLines; ++n)
                        if (DcaAuditoryFilterTable[r][f][n] > top) top = DcaAuditoryFilterTable[r][f][n];
                    p.peak[r][f][k] = top;
                }
        return p;
    }();
    return table;
}

}  // namespace

// Each of the 16 steps advances 32 samples into the channel's span, windows 64 values, folds them
// to 32 and modulates them into one sample for each of the 32 bands, so a frame yields 16 samples
// per band.
void dcaenc::splitSubbands(DcaencContext* c, const int32_t* in) {
    const ModulationTable& mod = modulationTable();
    const DcaKernels& kernels = dcaKernels();
    int32_t span[1024];
    for (int ch = 0; ch < c->fullbandChannels; ++ch) {
        loadSpan(c, in, ch, span);
        for (int j = 0; j < 16; ++j) {
            int32_t a[64];
            kernels.window(span + 32 * j, c->qmfWindow, a);
            int32_t folded[32];
            // folded[0..15] are a[16..31] minus their mirror a[15..0]; folded[16..31] are
            // a[32..47] plus a[63..48].
            for (int i = 16; i < 32; ++i) folded[i - 16] = a[i] - a[31 - i];
            for (int i = 32; i < 48; ++i) folded[i - 16] = a[i] + a[95 - i];
            int64_t sums[32];
            kernels.modulate(folded, mod.m, sums);
            // Bands where (b+1)&2 is set are negated: b=1 and 2 flip, b=0 and 3 do not, and the
            // pattern repeats every four bands.
            for (int b = 0; b < 32; ++b) c->subbands[j][b][ch] = saturate(((b + 1) & 2) ? -sums[b] : sums[b]);
        }
    }
}

// The LFE is the last interleaved channel; output o is a 512-tap filter over span[64o..64o+511],
// giving one output per 64 samples.
void dcaenc::decimateLfe(DcaencContext* c, const int32_t* in) {
    int32_t span[1024];
    loadSpan(c, in, c->channels - 1, span);
    for (int o = 0; o < 8; ++o) {
        int64_t s = 0;
        for (int m = 0; m < 512; ++m) s += dcaRound(span[64 * o + m], DcaLfeFirTable[m]);
        c->lfeSamples[o] = saturate(s);
    }
}

// Turns 512 samples into 256 two-part spectral lines: it windows the samples, pairs them into 256
// complex values with a twiddle, runs a radix-2 transform, restores natural order through
// bitReverse with a second twiddle, and combines each line k with its mirror 255-k.
void dcaenc::transformWindow(const int32_t* s, int32_t out[256][2]) {
    const DcaFormulaTables& t = dcaFormulaTables();
    int64_t x[512];
    for (int n = 0; n < 512; ++n) x[n] = dcaRound(s[n], 1073741823 - (dcaCos(t, 4 * n + 2) >> 1));

    int64_t re[256], im[256];
    for (int k = 0; k < 256; ++k) {
        const int a = 4 * k - 510;
        const int32_t ca = dcaCos(t, a + 512), sa = dcaCos(t, a);
        re[k] = dcaRound(x[2 * k], ca) - dcaRound(x[2 * k + 1], sa);
        im[k] = dcaRound(x[2 * k + 1], ca) + dcaRound(x[2 * k], sa);
    }

    // Stages run n = 256, 128, ..., 2, the first pairing r with r+128; the sum half is halved with
    // rounding at each stage and the difference half is rotated by the stage's twiddle.
    for (int n = 256; n >= 2; n >>= 1) {
        const int h = n / 2, m = 256 / n;
        for (int j0 = 0; j0 < 256; j0 += n) {
            for (int r = 0; r < h; ++r) {
                const int p = j0 + r, q = p + h;
                const int64_t dre = re[p] - re[q], dim = im[p] - im[q];
                const int32_t co = dcaCos(t, 8 * m * r), si = dcaCos(t, 8 * m * r - 512);
                re[p] = (re[p] + re[q] + 1) >> 1;
                im[p] = (im[p] + im[q] + 1) >> 1;
                re[q] = dcaRound(dre, co) - dcaRound(dim, si);
                im[q] = dcaRound(dre, si) + dcaRound(dim, co);
            }
        }
    }

    int64_t zr[256], zi[256];
    for (int k = 0; k < 256; ++k) {
        const int y = t.bitReverse[k];
        const int32_t co = dcaCos(t, 4 * k), si = dcaCos(t, 4 * k - 512);
        zr[k] = dcaRound(re[y], co) - dcaRound(im[y], si);
        zi[k] = dcaRound(im[y], co) + dcaRound(re[y], si);
    }

    for (int k = 0; k < 256; ++k) {
        const int64_t a = zr[k] - zr[255 - k], b = zi[k] - zi[255 - k];
        const int64_t sr = zr[k] + zr[255 - k], si = zi[k] + zi[255 - k];
        const int32_t co = dcaCos(t, 2 * k + 1), sn = dcaCos(t, 2 * k + 1 - 512);
        out[k][0] = saturate(dcaRound(a + b, co) + dcaRound(si + sr, sn));
        out[k][1] = saturate(dcaRound(si - sr, co) + dcaRound(b - a, sn));
    }
}

// Log-adds one window's masking estimate into curve, so calls for several channels accumulate and
// the caller must preset curve; each of the 25 auditory filters collects the window's
// gain-weighted power into e, then spreads e back over the lines.
void dcaenc::maskWindow(int32_t sampleRateIndex, const int32_t* samples, int32_t* curve) {
    const DcaFormulaTables& t = dcaFormulaTables();
    const FilterBlockPeaks& peaks = filterBlockPeaks();
    const DcaKernels& kernels = dcaKernels();
    int32_t spectrum[256][2];
    transformWindow(samples, spectrum);
    int32_t power[256], spread[256];
    int32_t powerPeak[kBlocks], spreadFloor[kBlocks];
    for (int k = 0; k < kBlocks; ++k) {
        int32_t top = -2047;
        for (int n = k * kBlockLines; n < (k + 1) * kBlockLines; ++n) {
            power[n] = dcaLogAdd(t, dcaLevel(t, dcaMagnitude(spectrum[n][1])), dcaLevel(t, dcaMagnitude(spectrum[n][0])));
            if (power[n] > top) top = power[n];
            spread[n] = -2047;
        }
        powerPeak[k] = top;
        spreadFloor[k] = -2047;
    }
    // A term 256 cB or more below the running sum leaves it unchanged, so whole blocks whose
    // bound lies that far below are skipped; the result is the same as adding every term.
    for (int f = 0; f < 25; ++f) {
        const int16_t* g = DcaAuditoryFilterTable[sampleRateIndex][f];
        const int32_t* gPeak = peaks.peak[sampleRateIndex][f];
        int32_t e = -1114;
        for (int k = 0; k < kBlocks; ++k) {
            if (powerPeak[k] + gPeak[k] <= e - 256) continue;
            for (int n = k * kBlockLines; n < (k + 1) * kBlockLines; ++n) e = dcaLogAdd(t, e, power[n] + g[n]);
        }
        for (int k = 0; k < kBlocks; ++k) {
            // A block is revisited only when the filter's peak gain there minus e comes within 256
            // of the floor that the block's last spread call returned.
            if (gPeak[k] - e <= spreadFloor[k] - 256) continue;
            spreadFloor[k] = kernels.spread(t, spread + k * kBlockLines, g + k * kBlockLines, e);
        }
    }
    for (int n = 0; n < 256; ++n) curve[n] = dcaLogAdd(t, curve[n], 186 - spread[n]);
}

// Analyses the windows starting at 128 and 384 of every channel's span, log-adding all channels
// into one curve per window; effectiveCurve keeps the lower of the two curves per line, the first
// capped at 2048, and each band's mask then starts at 2048 and drops to the lowest value its
// neighbouring lines allow.
void dcaenc::buildMaskingCurve(DcaencContext* c, const int32_t* in) {
    for (int w = 0; w < 2; ++w)
        for (int n = 0; n < 256; ++n) c->maskingCurves[w][n] = -2047;
    int32_t span[1024];
    for (int w = 0; w < 2; ++w) {
        const int start = w == 0 ? 128 : 384;
        for (int ch = 0; ch < c->fullbandChannels; ++ch) {
            loadSpan(c, in, ch, span);
            maskWindow(c->sampleRateIndex, span + start, c->maskingCurves[w]);
        }
    }
    for (int n = 0; n < 256; ++n) {
        int32_t v = c->maskingCurves[0][n];
        if (v > 2048) v = 2048;
        if (c->maskingCurves[1][n] < v) v = c->maskingCurves[1][n];
        c->effectiveCurve[n] = v;
    }
    for (int b = 0; b < 32; ++b) {
        c->bandMask[b] = 2048;
        maskBandFromBelow(c, b);
        maskBandFromAbove(c, b);
    }
}

void dcaenc::maskBandFromBelow(DcaencContext* c, int b) {
    const int32_t* e = c->effectiveCurve;
    int32_t& mask = c->bandMask[b];
    if (b == 0) {
        for (int n = 0; n < 4; ++n)
            if (e[n] < mask) mask = e[n];
        return;
    }
    for (int t = 0; t < 8; ++t) {
        const int32_t v = e[8 * b - 4 + t] - c->bandSpectrum[7 - t];
        if (v < mask) mask = v;
    }
}

void dcaenc::maskBandFromAbove(DcaencContext* c, int b) {
    const int32_t* e = c->effectiveCurve;
    int32_t& mask = c->bandMask[b];
    if (b == 31) {
        for (int n = 252; n < 256; ++n)
            if (e[n] < mask) mask = e[n];
        return;
    }
    for (int t = 0; t < 8; ++t) {
        const int32_t v = e[8 * b + 4 + t] - c->bandSpectrum[t];
        if (v < mask) mask = v;
    }
}

// Each band's level comes from the largest magnitude among its 16 samples, and the LFE's from its
// 8; tryNoiseLevel and chooseScale read these levels, so this runs after splitSubbands and
// decimateLfe.
void dcaenc::measurePeaks(DcaencContext* c) {
    const DcaFormulaTables& t = dcaFormulaTables();
    for (int ch = 0; ch < c->fullbandChannels; ++ch) {
        for (int b = 0; b < 32; ++b) {
            uint32_t m = 0;
            for (int j = 0; j < 16; ++j) {
                const uint32_t v = dcaMagnitude(c->subbands[j][b][ch]);
                if (v > m) m = v;
            }
            c->peakCb[b][ch] = dcaLevel(t, m);
        }
    }
    if (c->flags & DcaFlagLfe) {
        uint32_t m = 0;
        for (int o = 0; o < 8; ++o) {
            const uint32_t v = dcaMagnitude(c->lfeSamples[o]);
            if (v > m) m = v;
        }
        c->lfePeakCb = dcaLevel(t, m);
    }
}
