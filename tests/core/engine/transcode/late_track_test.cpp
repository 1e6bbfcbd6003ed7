// A track whose first packet lies beyond FFmpeg's probe window (after
// seconds of video) comes without a sample format from the container: the
// chain is built for the frames the decoder gives, and the output is what
// FFmpeg decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"

namespace {

// 25 s of small video with 4 s of 5.1(side) audio that starts at 18 s; each
// channel at its own level, so that one in another's place shows.
bool makeLateTrack(const std::string& path, const std::vector<std::string>& codec) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=25", "-itsoffset", "18",
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
                                     "-af", "pan=5.1(side)|c0=0.9*c0|c1=0.8*c0|c2=0.7*c0|c3=0.6*c0|c4=0.5*c0|c5=0.4*c0", "-c:v", "mpeg4"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    return ffmpegMake(args);
}

TEST(LateTrack, ConvertsAsFfmpegDecodesIt) {
    const std::vector<std::string> truehd = {"-c:a", "truehd", "-strict", "-2"}, dts = {"-c:a", "dca", "-strict", "-2"};
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        std::vector<std::string> options;
        double gain;  // of the output against FFmpeg's decoding
    } cases[] = {
        {"TrueHD to 32-bit WAV", truehd, {"--type", "3", "--bits", "32"}, 1},
        {"TrueHD to FLAC", truehd, {"--type", "4"}, 1},
        {"DTS to 32-bit WAV", dts, {"--type", "3", "--bits", "32"}, 1},
        // With a volume the frames go through the filter graph first.
        {"TrueHD with a volume", truehd, {"--type", "3", "--bits", "32", "--volume", "-6.02"}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("late.mkv"), out = dir.file(c.options[1] == "4" ? "out.flac" : "out.wav");
        ASSERT_TRUE(makeLateTrack(in, c.codec));
        // The fixture shows the fault: the container leaves the sample format unset.
        const std::vector<ProbeFields> streams = ffprobeAudioStreams(in);
        ASSERT_EQ(streams.size(), 1u);
        ASSERT_EQ(streams[0].at("sample_fmt"), "unknown");

        const TranscodeRun run = transcode(c.options, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded ours = decodeAudio(out), ffmpeg = decodeAudio(in);
        ASSERT_EQ(ours.channels, 6);
        ASSERT_EQ(ours.frames(), 4 * 48000);
        ASSERT_EQ(ours.frames(), ffmpeg.frames());
        if (c.gain == 1) {
            EXPECT_TRUE(ours.samples == ffmpeg.samples);
        } else {
            for (int ch = 0; ch < 6; ++ch)
                EXPECT_NEAR(rms(ours.channel(ch)) / rms(ffmpeg.channel(ch)), c.gain, 0.002) << "channel " << ch;
        }
    }
}

}  // namespace
