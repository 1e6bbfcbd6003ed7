// 5.1 to stereo gives the same channel levels whatever the output type, at
// libswresample's normalised matrix, and a loud source does not clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"

namespace {

// FL FR FC LFE SL SR, each its own tone at -1 dBFS.
const double tones[6] = {500, 700, 900, 60, 1100, 1300};
constexpr double amplitude = 0.89;

// One second from the middle, away from priming and padding.
std::vector<double> middle(const std::vector<double>& x) {
    return std::vector<double>(x.begin() + 48000, x.begin() + 96000);
}

TEST(DownmixLevel, SameForEveryOutputAndNothingClips) {
    TempDir dir;
    const std::string source = dir.file("loud51.wav");
    std::string expr;
    for (double f : tones) expr += (expr.empty() ? "" : "|") + std::to_string(amplitude) + "*sin(2*PI*" +
                                   std::to_string(static_cast<int>(f)) + "*t)";
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "aevalsrc=" + expr + ":s=48000:d=3:c=5.1(side)", "-c:a",
                            "pcm_s16le", source}));

    // The normalised matrix: FL + 0.707 FC + 0.707 SL, scaled to a sum of 1.
    const double centre = std::sqrt(0.5), sum = 1 + 2 * centre;
    struct Expected {
        int channel;
        double left, right;
    } expected[] = {{0, 1 / sum, 0}, {1, 0, 1 / sum}, {2, centre / sum, centre / sum},
                    {4, centre / sum, 0}, {5, 0, centre / sum}};

    struct Case {
        const char* type;
        const char* name;
        bool clipCheck;  // a float coder that could go past full scale
    } cases[] = {{"3", "m.wav", false}, {"4", "m.flac", false}, {"1", "m.ac3", true},
                 {"6", "m.aac", true},  {"2", "m.dts", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscodeRun run = transcode({"--type", c.type, "--layout", "stereo"}, source, dir.file(c.name));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded d = decodeAudio(dir.file(c.name));
        ASSERT_EQ(d.channels, 2);
        ASSERT_GT(d.frames(), 96000);
        const std::vector<double> left = middle(d.channel(0)), right = middle(d.channel(1));
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.channel);
            const double f = tones[e.channel];
            const double want[2] = {e.left * amplitude, e.right * amplitude};
            const double got[2] = {toneAmplitude(left, 48000, f), toneAmplitude(right, 48000, f)};
            for (int side = 0; side < 2; ++side) {
                if (want[side] == 0) EXPECT_LT(got[side], 1e-3) << "side " << side;
                else EXPECT_NEAR(20 * std::log10(got[side] / want[side]), 0, 0.1) << "side " << side;
            }
        }
        if (!c.clipCheck) continue;
        // FFmpeg's integer conversion saturates: a sample at full scale is
        // one that went past it.
        int64_t atFullScale = 0;
        for (int32_t s : d.samples) atFullScale += std::llabs(static_cast<int64_t>(s)) >= INT32_MAX - 65536;
        EXPECT_EQ(atFullScale, 0);
    }
}

}  // namespace
