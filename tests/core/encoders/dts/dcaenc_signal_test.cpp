/*
 * Unit tests for dcaenc's internals: the generated formula tables, level and log-add arithmetic,
 * the 512-point transform, subband splitting and masking on a context, bit allocation by margin,
 * scale factor choice, noise offset settling, vector kernels against plain ones, and properties of
 * the constant tables. The tests reach internals through dcaenc's static functions and by reading
 * and writing context fields directly. A context from create is the shared state that each step
 * fills and the next one reads. The Analysis helper applies splitSubbands, buildMaskingCurve and
 * measurePeaks in that order to one block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "encoders/dts/DcaArith.h"
#include "encoders/dts/DcaKernels.h"
#include "encoders/dts/dcaenc.h"
#include "support/DtsTestKit.h"

namespace {

// Shorthand for the shared formula tables used throughout.
const DcaFormulaTables& T() {
    return dcaFormulaTables();
}

TEST(DcaencSignal, FormulaTables) {
    // cosine is full scale at 0, zero at 512 and negated at 1024, so 512 entries span a quarter
    // cycle.
    EXPECT_EQ(T().cosine[0], 2147483647);
    EXPECT_EQ(T().cosine[512], 0);
    EXPECT_EQ(T().cosine[1024], -2147483647);
    // An 8-bit reversal: 1 (00000001) becomes 128, 3 (00000011) becomes 192 and 4 becomes 32.
    const int reverse[] = {0, 128, 64, 192, 32};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(T().bitReverse[n], reverse[n]);
    // levelToCb[j] falls as j rises, from full scale at 0 to its last nonzero entry at 1866.
    EXPECT_EQ(T().levelToCb[0], 2147483647u);
    EXPECT_EQ(T().levelToCb[1866], 1u);
    EXPECT_EQ(T().levelToCb[1867], 0u);
    const int logAdd[] = {30, 29, 29, 28, 28, 27};
    // logAdd falls with the level difference and is zero from 164 upward.
    for (int d = 0; d < 6; ++d) EXPECT_EQ(T().logAdd[d], logAdd[d]);
    EXPECT_GT(T().logAdd[163], 0);
    for (int d = 164; d < 256; ++d) EXPECT_EQ(T().logAdd[d], 0);
}

TEST(DcaencSignal, LevelsAndTheirSum) {
    // Full scale maps to level 0, 1 maps to −1866 and 0 maps to the floor of −2047.
    EXPECT_EQ(dcaLevel(T(), 2147483647u), 0);
    EXPECT_EQ(dcaLevel(T(), dcaMagnitude(INT32_MIN)), 0);
    // INT32_MIN's magnitude, 2^31, does not fit in int32, so it is returned as uint32.
    EXPECT_EQ(dcaMagnitude(INT32_MIN), 2147483648u);
    EXPECT_EQ(dcaLevel(T(), 1), -1866);
    EXPECT_EQ(dcaLevel(T(), 0), -2047);
    // The bucketed lookup agrees with the plain binary search everywhere it is probed.
    std::mt19937 rng(5);
    for (int i = 0; i < 200000; ++i) {
        // The first 70000 values are covered exhaustively; the rest are random values shifted
        // right by a random amount so that every magnitude range is reached.
        const uint32_t v = i < 70000 ? uint32_t(i) : (rng() >> (rng() % 32));
        ASSERT_EQ(dcaLevel(T(), v), dcaLevelSearch(T(), v)) << v;
    }
    for (int j = 0; j < 2048; ++j) {
        const uint32_t e = T().levelToCb[j];
        // Probes each table boundary at e − 1, e and e + 1; for zero entries e − 1 wraps to the
        // largest uint32, which is probed too.
        for (uint32_t v : {e - 1, e, e + 1}) ASSERT_EQ(dcaLevel(T(), v), dcaLevelSearch(T(), v)) << v;
    }
    // For equal levels the correction is logAdd[0] = 30, so −500 becomes −470. A difference of 164
    // adds nothing, a difference of 163 adds logAdd[163], and argument order does not matter.
    EXPECT_EQ(dcaLogAdd(T(), -500, -500), -470);
    EXPECT_EQ(dcaLogAdd(T(), -100, -264), -100);
    EXPECT_EQ(dcaLogAdd(T(), -264, -100), -100);
    EXPECT_EQ(dcaLogAdd(T(), -100, -263), -100 + T().logAdd[163]);
}

TEST(DcaencSignal, TransformOfAHalfLineSinusoid) {
    for (double phase : {0.0, 0.7, 1.9, 3.1, 4.4}) {
        int32_t samples[512];
        for (int n = 0; n < 512; ++n) samples[n] = int32_t(std::lround(1073741824.0 * std::cos(2 * M_PI * 10.5 * n / 512 + phase)));
        int32_t out[256][2];
        dcaenc::transformWindow(samples, out);
        auto magnitude = [&](int k) { return std::hypot(double(out[k][0]), double(out[k][1])); };
        EXPECT_NEAR(magnitude(10), 67108864.0, 2.0) << phase;
        EXPECT_NEAR(magnitude(9), 33554432.0, 2.0) << phase;
        EXPECT_NEAR(magnitude(11), 33554432.0, 2.0) << phase;
    }
}

// Runs the analysis steps of one frame over a mono block preceded by the given history.
struct Analysis {
    dcaenc enc;
    DcaencContext* c;
    // A mono (amode 0) context at 48 kHz and 1536000 bit/s, with BE as the default flag.
    explicit Analysis(int flags = DcaFlagBigEndian) : c(enc.create(48000, 0, 1536000, flags)) {}
    ~Analysis() { enc.destroy(c, nullptr); }
    void run(const std::vector<int32_t>& block) {
        dcaenc::splitSubbands(c, block.data());
        dcaenc::buildMaskingCurve(c, block.data());
        dcaenc::measurePeaks(c);
    }
};

TEST(DcaencSignal, SilenceGivesZeroSubbandsAndSilentPeaks) {
    Analysis a;
    a.run(std::vector<int32_t>(512, 0));
    for (int j = 0; j < 16; ++j)
        for (int b = 0; b < 32; ++b) ASSERT_EQ(a.c->subbands[j][b][0], 0);
    // Silence gives every band the floor level −2047, and no mask above 2048.
    for (int b = 0; b < 32; ++b) EXPECT_EQ(a.c->peakCb[b][0], -2047);
    for (int b = 0; b < 32; ++b) EXPECT_LE(a.c->bandMask[b], 2048);
    for (int n = 0; n < 256; ++n) EXPECT_LE(a.c->effectiveCurve[n], 2048);
}

TEST(DcaencSignal, BandCentreToneStaysInItsBand) {
    for (int flags : {0, int(DcaFlagPerfectQmf)}) {
        for (int band : {0, 3, 10, 17, 30}) {
            Analysis a(flags);
            // There are 32 bands across 24 kHz, 750 Hz each, so the centre of band 3 is 3.5 × 750
            // = 2625 Hz.
            const double frequency = (band + 0.5) * 48000 / 64;
            std::vector<int32_t> first(512), second(512);
            for (int t = 0; t < 1024; ++t)
                (t < 512 ? first[t] : second[t - 512]) = int32_t(std::lround(1e9 * std::sin(2 * M_PI * frequency * t / 48000)));
            a.run(first);
            // history is filled with the first block so that the second run filters a continuous
            // tone.
            for (int t = 0; t < 512; ++t) a.c->history[t][0] = first[t];
            a.run(second);
            double energy[32] = {};
            for (int j = 0; j < 16; ++j)
                for (int b = 0; b < 32; ++b) energy[b] += double(a.c->subbands[j][b][0]) * a.c->subbands[j][b][0];
            double rest = 0;
            for (int b = 0; b < 32; ++b)
                if (b != band) rest += energy[b];
            // The tone's band must hold over 1000 times the energy of all the other bands combined
            // (30 dB).
            EXPECT_GT(energy[band], 1000 * rest) << "band " << band << " flags " << flags;
            const double rms = std::sqrt(energy[band] / 16);
            // The band's RMS over its 16 samples must be within 10% of 1e9 / 2.8.
            EXPECT_NEAR(rms, 1e9 / 2.8, 1e9 / 2.8 * 0.1) << band;
        }
    }
}

TEST(DcaencSignal, LoudChannelRaisesTheMaskOfQuietOnes) {
    dcaenc enc;
    DcaencContext* quiet = enc.create(48000, 2, 1536000, DcaFlagBigEndian);
    DcaencContext* mixed = enc.create(48000, 2, 1536000, DcaFlagBigEndian);
    // The two seeds give independent noise; loud is 800 times the amplitude of soft.
    const Planar loud = bandLimitedNoise(1, 512, 0.8, 1), soft = bandLimitedNoise(1, 512, 0.001, 2);
    std::vector<int32_t> a(1024), b(1024);
    for (int t = 0; t < 512; ++t) {
        // Channel 0 is the same soft noise in both contexts; only channel 1 differs between them.
        a[2 * t] = soft[0][t], a[2 * t + 1] = soft[0][t];
        b[2 * t] = soft[0][t], b[2 * t + 1] = loud[0][t];
    }
    dcaenc::buildMaskingCurve(quiet, a.data());
    dcaenc::buildMaskingCurve(mixed, b.data());
    int raised = 0;
    for (int band = 0; band < 32; ++band) raised += mixed->bandMask[band] > quiet->bandMask[band];
    // More than 24 of the 32 band masks must rise when the other channel is loud.
    EXPECT_GT(raised, 24);
    enc.destroy(quiet, nullptr);
    enc.destroy(mixed, nullptr);
}

TEST(DcaencSignal, AbitsByMargin) {
    const struct {
        int low, high, abits;
    } rows[] = {
        {-5000, -1, 1}, {0, 20, 2},       {21, 60, 3},      {61, 101, 4},     {102, 141, 5},    {142, 182, 6},
        {183, 221, 7},  {222, 253, 8},    {254, 315, 9},    {316, 377, 10},   {378, 439, 11},   {440, 502, 12},
        {503, 564, 13}, {565, 626, 14},   {627, 688, 15},   {689, 751, 16},   {752, 813, 17},   {814, 875, 18},
        {876, 937, 19}, {938, 1000, 20},  {1001, 1062, 21}, {1063, 1124, 22}, {1125, 1186, 23}, {1187, 1249, 24},
        {1250, 1311, 25}, {1312, 6000, 26},
    };
    dcaenc enc;
    DcaencContext* c = enc.create(48000, 0, 1536000, DcaFlagBigEndian);
    // With every mask and peak at 0, the margin passed in alone sets the allocation for all 32
    // bands.
    for (int b = 0; b < 32; ++b) c->bandMask[b] = 0, c->peakCb[b][0] = 0;
    for (const auto& r : rows)
        for (int margin : {r.low, r.high}) {
            // Each row's lower and upper margin must give the same abits; band 5 is checked as
            // representative.
            const int kinds = dcaenc::tryNoiseLevel(c, -margin);
            EXPECT_EQ(c->abits[5][0], r.abits) << "margin " << margin;
            // The return value is 1 at the coarsest step, 4 at the finest and 2 in between.
            EXPECT_EQ(kinds, r.abits == 26 ? 4 : (r.abits == 1 ? 1 : 2)) << margin;
            // The bit count is a fixed part plus 32 bands times the consumption for the chosen
            // abits, since all bands share the margin.
            EXPECT_EQ(c->consumedBits, 132 + 493 + 32 * DcaBitConsumptionTable[r.abits]);
        }
    enc.destroy(c, nullptr);
}

TEST(DcaencSignal, ScaleFactorsKeepPeaksWithinTheQuantizerRange) {
    for (int abits = 1; abits <= 26; ++abits) {
        const int limit = (DcaQuantLevelsTable[abits] - 1) / 2;
        // Levels from the floor up to full scale, in steps of 7.
        for (int peak = -2047; peak <= 0; peak += 7) {
            DcaQuantizer q;
            const int index = dcaenc::chooseScale(peak, abits, &q);
            ASSERT_LE(index, 124);
            ASSERT_GE(q.shift, 1);
            const int64_t amp = T().levelToCb[-peak];
            // Rebuilds the largest quantized value: the amplitude times the multiplier, then a
            // rounding right shift by shift.
            const int64_t top = (dcaRound(amp, q.multiplier) + (int64_t(1) << (q.shift - 1))) >> q.shift;
            // At the top index 124 the scale can grow no further, so the peak may exceed the limit
            // there.
            if (index < 124) ASSERT_LE(top, limit) << abits << " " << peak;
        }
    }
}

// A loud mono stream above 1.16 Mbit/s fits the finest allocation in every frame; the stored
// offset must settle instead of falling by 128 per frame.
TEST(DcaencSignal, NoiseOffsetSettlesWhenEveryBandIsAtTheFinestStep) {
    dcaenc enc;
    DcaencContext* c = enc.create(48000, 0, 1536000, DcaFlagBigEndian);
    const Planar noise = bandLimitedNoise(1, 512 * 60, 0.5, 9);
    std::vector<uint8_t> out(enc.outputSize(c));
    for (int f = 0; f < 60; ++f) {
        enc.encodeFrame(c, noise[0].data() + 512 * f, out.data());
        ASSERT_GE(c->noiseOffset, dcaenc::lowestNoiseOffset) << f;
        // Every frame must put all 32 bands at the finest step, abits 26.
        for (int b = 0; b < 32; ++b) ASSERT_EQ(c->abits[b][0], 26);
    }
    // After 60 frames the offset must rest at the lowest allowed value instead of going past it.
    EXPECT_EQ(c->noiseOffset, dcaenc::lowestNoiseOffset);
    enc.destroy(c, nullptr);
}

TEST(DcaencSignal, VectorKernelsMatchThePlainOnes) {
    const DcaKernels& fast = dcaKernels();
    const DcaKernels& plain = dcaPlainKernels();
    std::mt19937 rng(17);
    for (int round = 0; round < 200; ++round) {
        int32_t x[512], a1[64], a2[64], folded[32], mt[32][32];
        for (int32_t& v : x) v = int32_t(rng());
        // Every fourth round uses only extreme samples, to probe overflow in the windowing.
        if (round % 4 == 0)
            for (int32_t& v : x) v = (v & 1) ? INT32_MIN : INT32_MAX;
        const int32_t* w = (round & 1) ? DcaQmfWindowLossy : DcaQmfWindowPerfect;
        fast.window(x, w, a1);
        plain.window(x, w, a2);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(a1[i], a2[i]);
        // Every third round folds extremes; INT32_MIN + 1 keeps them symmetric with INT32_MAX.
        for (int32_t& v : folded) v = (round % 3 == 0) ? ((rng() & 1) ? INT32_MIN + 1 : INT32_MAX) : int32_t(rng());
        for (auto& row : mt)
            for (int32_t& v : row) v = int32_t(rng());
        int64_t s1[32], s2[32];
        fast.modulate(folded, mt, s1);
        plain.modulate(folded, mt, s2);
        for (int b = 0; b < 32; ++b) ASSERT_EQ(s1[b], s2[b]);
        int32_t acc1[16], acc2[16];
        int16_t gain[16];
        // acc is drawn from −3000..2999 and gain from −3958..51, which matches the auditory filter
        // range checked below.
        for (int n = 0; n < 16; ++n) acc1[n] = acc2[n] = int32_t(rng() % 6000) - 3000, gain[n] = int16_t(int(rng() % 4010) - 3958);
        // e is drawn from −1114..885.
        const int32_t e = int32_t(rng() % 2000) - 1114;
        ASSERT_EQ(fast.spread(T(), acc1, gain, e), plain.spread(T(), acc2, gain, e));
        for (int n = 0; n < 16; ++n) ASSERT_EQ(acc1[n], acc2[n]);
    }
}

TEST(DcaencSignal, DataTablesKeepTheirProperties) {
    int64_t sum = 0;
    for (int i = 0; i < 512; ++i) sum += DcaLfeFirTable[i];
    EXPECT_EQ(sum, 2147488212);
    for (int i = 0; i < 256; ++i) {
        // Both QMF windows are odd-symmetric and the LFE FIR is even-symmetric about the middle.
        ASSERT_EQ(DcaQmfWindowPerfect[511 - i], -DcaQmfWindowPerfect[i]);
        ASSERT_EQ(DcaQmfWindowLossy[511 - i], -DcaQmfWindowLossy[i]);
        ASSERT_EQ(DcaLfeFirTable[511 - i], DcaLfeFirTable[i]);
    }
    EXPECT_EQ(DcaScaleFactorTable[0].multiplier, 2147483647);
    EXPECT_EQ(DcaScaleFactorTable[6].multiplier, 1431655765);
    EXPECT_EQ(DcaScaleFactorTable[127].multiplier, 1082903494);
    EXPECT_EQ(DcaScaleFactorTable[127].shift, 23);
    // The auditory filters at 48 kHz peak on the listed lines (the highest within two lines).
    const int peaks[25] = {1, 1, 2, 3, 4, 6, 7, 8, 10, 12, 14, 17, 19, 23, 26, 31, 36, 41, 49, 60, 72, 88, 110, 129, 131};
    int low = 0, high = 0;
    for (int f = 0; f < 25; ++f) {
        int best = 0;
        for (int n = 0; n < 256; ++n) {
            if (DcaAuditoryFilterTable[8][f][n] > DcaAuditoryFilterTable[8][f][best]) best = n;
            low = std::min<int>(low, DcaAuditoryFilterTable[8][f][n]);
            high = std::max<int>(high, DcaAuditoryFilterTable[8][f][n]);
        }
        // Filters 21 and up have flat tops, so the argmax may move by up to 2 lines.
        EXPECT_NEAR(best, peaks[f], f >= 21 ? 2 : 0) << "filter " << f;
    }
    // These bounds are the range the spread kernel test draws its gains from.
    EXPECT_GE(low, -3958);
    EXPECT_LE(high, 52);
}

}  // namespace
