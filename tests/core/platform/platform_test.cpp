#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Reporter.h"
#include "platform/Utf.h"
#include "platform/Utf8Log.h"
#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/RecordingReporter.h"
#include "support/TestFiles.h"

TEST(Utf, RoundTripsTextOfEveryWidth) {
    const std::u16string samples[] = {
        u"", u"plain ascii", u"转码 AC3编码", u"Z:\\home\\用户\\电影.m2ts", u"\U0001F3B5 music",
    };
    for (const auto& s : samples) EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(s)), s);
    EXPECT_EQ(utf16ToUtf8(u"关于"), "\xE5\x85\xB3\xE4\xBA\x8E");
}

TEST(Utf, ReplacesBrokenSequences) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},        // stray continuation byte
        {"a\xE5\x85", u"a\uFFFD"},       // truncated at the end
        {"\xC0\xAF", u"\uFFFD"},         // overlong slash
        {"\xED\xA0\x80", u"\uFFFD"},     // encoded surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.expected) << c.utf8;
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(utf16ToUtf8(lone, 3), "a\xEF\xBF\xBD" "b");
}

TEST(Reporter, FailureGoesToTheBoxWithExclamationMark) {
    RecordingReporter recorder;
    reportFailure("Could not open output codec");
    reportFailure("Cannot open input file", true);
    auto boxes = recorder.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Could not open output codec!");
    EXPECT_FALSE(boxes[0].beep);
    EXPECT_EQ(boxes[1].text, "Cannot open input file!");
    EXPECT_TRUE(boxes[1].beep);
}

TEST(Driver, PrintsLibraryVersions) {
    CommandResult r = runCommand({driverPath(), "version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("FFmpeg 5.1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SoundTouch 2."), std::string::npos) << r.output;
}

TEST(Utf8Log, EveryMessageBecomesUtf8) {
    const struct {
        std::string message, shown;
    } cases[] = {
        {"plain\n", "plain\n"},
        {"title : 中文\n", "title : 中文\n"},
        {"title : \xD6\xD0\xCE\xC4\n", "title : 中文\n"},     // GBK throughout
        {"bad \xFF\xD6 end\n", "bad \xEF\xBF\xBD\xEF\xBF\xBD end\n"},  // neither
    };
    for (const auto& c : cases) EXPECT_EQ(utf8LogText(c.message), c.shown) << c.message;
}

// What reaches standard error is UTF-8 also where FFmpeg cuts a line inside
// a character (a long tag, of which it shows 255 bytes) and where a message
// is longer than a kilobyte (a long path with a Latin-1 byte).
TEST(Utf8Log, EveryLineOnStandardErrorIsUtf8) {
    std::string title = "a";
    for (int i = 0; i < 100; ++i) title += "的";
    // Components of 215 bytes, and a byte that neither UTF-8 nor GBK reads.
    const std::string folder(215, 'x');
    const std::string latin1 = folder + "/" + folder + "/" + folder + "/" + folder + "/" + folder + "/caf\xE9.wav";
    struct Case {
        const char* name;
        std::string input;            // under the test's folder
        std::vector<std::string> tags;
        std::string shown;            // what standard error holds of it
    } cases[] = {
        // FFmpeg shows its first 255 bytes; the character cut there is U+FFFD.
        {"a long UTF-8 title", "titled.flac", {"-metadata", "title=" + title},
         ": " + title.substr(0, 253) + "\xEF\xBF\xBD\n"},
        {"a path of 1,100 bytes", latin1, {}, latin1.substr(0, latin1.size() - 5) + "\xEF\xBF\xBD.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file(c.input);
        std::filesystem::create_directories(std::filesystem::path(in).parent_path());
        std::vector<std::string> make = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.2"};
        make.insert(make.end(), c.tags.begin(), c.tags.end());
        make.push_back(in);
        ASSERT_TRUE(ffmpegMake(make));
        const TranscodeRun run = transcode({"--type", "3"}, in, dir.file("out.wav"));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(run.errors)), run.errors);
        EXPECT_NE(run.errors.find(c.shown), std::string::npos) << run.errors;
    }
}
