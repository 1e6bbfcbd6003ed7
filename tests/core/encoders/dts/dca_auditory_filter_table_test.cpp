// The auditory filter table holds the measured 48 kHz values exactly, and every row keeps the
// shape the masking model relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "encoders/dts/DcaTables.h"

namespace {

const int kRate48k = 8;  // index into DcaSampleRateTable
// 48000 / 512 = 93.75 Hz per line, so the 256 lines reach half the rate.
const double kLineHz48k = 48000.0 / 512;

// The 256 gains of one filter at one rate index.
const int16_t* row(int rate, int filter) {
    return DcaAuditoryFilterTable[rate][filter];
}

// Index of the maximum over the 256 lines; a strict comparison keeps the first of equal maxima.
int peakLine(const int16_t* g) {
    int top = 0;
    for (int n = 1; n < 256; ++n)
        if (g[n] > g[top]) top = n;
    return top;
}

// Exact values of one filter on consecutive lines starting at firstLine.
struct Stretch {
    int filter;
    int firstLine;
    std::vector<int> values;
};

// Runs of consecutive lines at 48 kHz.
const Stretch kStretches[] = {
    {0, 0, {-421, -318, -436, -535}},
    {0, 252, {-3863, -3894, -3926, -3958}},
    {12, 0, {-1072, -807, -730, -682}},
    {12, 16, {-151, -91, -38, -8, -14, -51, -102}},
    {16, 33, {14, 36, 49, 52, 44, 27, 2}},
    {16, 255, {-3236}},
};

// Line and value of each filter's maximum at 48 kHz.
const int kPeakLine[25] = {1, 1, 2, 3, 4, 6, 7, 8, 10, 12, 14, 17, 19, 23, 26, 31, 36, 41, 49, 60, 72, 88, 110, 129, 131};
const int kPeakValue[25] = {-318, -176, -120, -96, -83, -71, -47, -56, -36, -28, -23, -18, -8,
                            4,    22,   41,   52,  39,  3,   -29, -59, -95, -114, -169, -278};

TEST(DcaAuditoryFilterTable, MeasuredValuesAt48k) {
    for (const Stretch& s : kStretches)
        for (size_t k = 0; k < s.values.size(); ++k)
            EXPECT_EQ(row(kRate48k, s.filter)[s.firstLine + k], s.values[k])
                << "filter " << s.filter << " line " << s.firstLine + k;
    for (int f = 0; f < 25; ++f) {
        EXPECT_EQ(peakLine(row(kRate48k, f)), kPeakLine[f]) << "filter " << f;
        EXPECT_EQ(row(kRate48k, f)[kPeakLine[f]], kPeakValue[f]) << "filter " << f;
        // Each filter's first line lies between -1079 and -421 and its last between -3958 and
        // -2189.
        EXPECT_GE(row(kRate48k, f)[0], -1079) << "filter " << f;
        EXPECT_LE(row(kRate48k, f)[0], -421) << "filter " << f;
        EXPECT_GE(row(kRate48k, f)[255], -3958) << "filter " << f;
        EXPECT_LE(row(kRate48k, f)[255], -2189) << "filter " << f;
    }
}

// All 9 rates and 25 filters; values stay within the 48 kHz extremes -3958 and 52 seen in the
// stretches.
TEST(DcaAuditoryFilterTable, EveryRowRisesToOneMaximumAndFalls) {
    for (int r = 0; r < 9; ++r)
        for (int f = 0; f < 25; ++f) {
            const int16_t* g = row(r, f);
            const int top = peakLine(g);
            SCOPED_TRACE(testing::Message() << DcaSampleRateTable[r] << " Hz filter " << f << " peak " << top);
            for (int n = 0; n < 256; ++n) {
                ASSERT_GE(g[n], -3958) << "line " << n;
                ASSERT_LE(g[n], 52) << "line " << n;
                // A strict comparison, so no other line may even equal the peak.
                if (n != top) ASSERT_LT(g[n], g[top]) << "second maximum at line " << n;
                if (n < top) ASSERT_LE(g[n], g[n + 1]) << "falls at line " << n;
                if (n > top) ASSERT_LE(g[n], g[n - 1]) << "rises at line " << n;
            }
        }
}

TEST(DcaAuditoryFilterTable, CentresAreTheSameInHertzAtEveryRate) {
    const struct {
        int rateIndex, line;
    } filter12[] = {{8, 19}, {2, 29}, {0, 118}};
    for (const auto& c : filter12)
        EXPECT_EQ(peakLine(row(c.rateIndex, 12)), c.line) << DcaSampleRateTable[c.rateIndex] << " Hz";

    for (int r = 0; r < 9; ++r) {
        const double rate = DcaSampleRateTable[r], lineHz = rate / 512;
        for (int f = 0; f < 25; ++f) {
            const double centre = (kPeakLine[f] + 0.5) * kLineHz48k;
            const int top = peakLine(row(r, f));
            SCOPED_TRACE(testing::Message() << DcaSampleRateTable[r] << " Hz filter " << f);
            if (centre > rate / 2) {
                EXPECT_EQ(top, 255) << "centred above half the rate, so it rises up to the last line";
            } else {
                // Both peak lines hold the filter's maximum, so their centres lie within half a line of each.
                EXPECT_LE(std::abs((top + 0.5) * lineHz - centre), (kLineHz48k + lineHz) / 2);
            }
        }
    }
}

}  // namespace
