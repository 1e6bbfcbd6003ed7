// An AC-3 transcode decodes to every input sample, in place: from the first
// sample on and through the last, whatever the length modulo the 1536-sample
// frame.
#include <gtest/gtest.h>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"

namespace {

TEST(Ac3Length, EverySampleComesBackAligned) {
    TempDir dir;
    // Lengths around the frame: a whole number of frames, a last frame too
    // long to leave room for the encoder's 256-sample overlap, one that
    // leaves room, and less than one frame.
    const int64_t lengths[] = {15360, 15360 + 1300, 15360 + 1535, 15360 + 100, 1000};
    for (int64_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string in = dir.file("in.wav"), out = dir.file("out.ac3");
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "anoisesrc=r=48000:a=0.5:color=pink:seed=9", "-ac", "2", "-af",
                                "atrim=end_sample=" + std::to_string(length), "-c:a", "pcm_s16le", in}));
        const Decoded source = decodeAudio(in);
        ASSERT_EQ(source.frames(), length);
        const TranscodeRun run = transcode({"--type", "1"}, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded decoded = decodeAudio(out);
        EXPECT_GE(decoded.frames(), length);
        EXPECT_LT(decoded.frames(), length + 1536);
        const std::vector<double> x = source.channel(0), y = decoded.channel(0);
        // In place: no lag fits better than none. The first 256 samples are
        // left out: a decoder starts them without the overlap of a frame
        // before, as with the AC-3 page's output.
        EXPECT_GT(correlation(x, y, 256, length, 0), 0.9);
        EXPECT_EQ(bestLag(x, y, 256, length, 600), 0);
        // The end is there, not silence.
        EXPECT_GT(correlation(x, y, length - 256, length, 0), 0.9);
    }
}

}  // namespace
