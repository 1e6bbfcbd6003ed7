// The driver's transcode refuses numbers it cannot take, before it opens anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"

namespace {

TEST(TranscodeArguments, NumbersOutOfRangeAreRefusedWithAMessage) {
    TempDir dir;
    const std::string in = dir.file("in.wav");
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "pcm_s16le", in}));
    // Each value is too large, too small or not a finite number; a delay may reach 86400000 ms
    // either way, so one millisecond more is refused.
    const std::vector<std::vector<std::string>> cases = {
        {"--delay", "99999999999"}, {"--delay", "86400001"}, {"--delay", "-86400001"}, {"--delay", "nan"},
        {"--rate", "1e10"},         {"--bits", "-3000000000"}, {"--bitrate", "inf"},  {"--slot", "4294967296"},
        {"--type", "2147483648"},   {"--volume", "1e300"},
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        const TranscodeRun run = transcode(options, in, dir.file("out.wav"));
        // Exit code 2 and a message naming the option and its value, with no output file left
        // behind.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find(options[0] + " " + options[1] + " is out of range"), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    }
    // The largest delay taken either way is a day.
    const TranscodeRun cut = transcode({"--delay", "-86400000"}, in, dir.file("out.wav"));
    // Only the absence of the range message is checked here, not that the transcode succeeds.
    EXPECT_EQ(cut.errors.find("out of range"), std::string::npos) << cut.errors;
}

}  // namespace
