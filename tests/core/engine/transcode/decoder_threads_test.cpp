// Decoders that work in threads (FLAC, ALAC, WavPack, TTA) give every sample
// as FFmpeg decodes it, whatever the number of processors: the frames their
// threads still hold at the end of the file come out in the drain.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/ProcessorCounts.h"
#include "support/TestFiles.h"

namespace {

TEST(DecoderThreads, EverySampleOnAnyNumberOfProcessors) {
    struct Case {
        const char* extension;
        const char* codec;
    } cases[] = {{"flac", "flac"}, {"m4a", "alac"}, {"wv", "wavpack"}, {"tta", "tta"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        TempDir dir;
        const std::string in = dir.file(std::string("in.") + c.extension), out = dir.file("out.wav");
        // Not a whole number of any coder's frames.
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3.0107", "-af",
                                "pan=stereo|c0=c0|c1=-0.5*c0", "-c:a", c.codec, in}));
        const Decoded ffmpeg = decodeAudio(in);
        ASSERT_GT(ffmpeg.frames(), 3 * 44100);
        // The first output against FFmpeg's decoding, the others against it.
        std::vector<uint8_t> first;
        for (const int cpus : processorCounts()) {
            SCOPED_TRACE(std::to_string(cpus) + " processors");
            const TranscodeRun run = transcode({"--type", "3", "--bits", "16"}, in, out, cpus);
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            if (!first.empty()) {
                EXPECT_TRUE(readFile(out) == first);
                continue;
            }
            const Decoded ours = decodeAudio(out);
            EXPECT_EQ(ours.frames(), ffmpeg.frames());
            EXPECT_TRUE(ours.samples == ffmpeg.samples);
            first = readFile(out);
        }
    }
}

}  // namespace
