/*
 * Checks how StreamDescription turns raw stream values into display text: durations, bit rates,
 * channel layouts, the language and the metadata entries, including metadata bytes that are not
 * valid UTF-8. Each test builds a fresh StreamDescription, calls its setters and then reads the
 * public fields they fill. The Dictionary helper owns the FFmpeg metadata that setMetadata reads,
 * and frees it when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
}

#include "engine/common/NarrowText.h"
#include "engine/common/StreamDescription.h"

namespace {

// Owns an AVDictionary built from key/value pairs in order.
struct Dictionary {
    // Starts null, so av_dict_set creates the dictionary on the first entry; an empty initializer
    // list leaves it null, and the language test passes that null on as it is.
    AVDictionary* dict = nullptr;
    Dictionary(std::initializer_list<std::pair<std::string, std::string>> entries) {
        // With flags 0, a repeated key replaces the earlier value; entries otherwise stay in
        // insertion order, which the language and metadata tests depend on.
        for (const auto& e : entries) av_dict_set(&dict, e.first.c_str(), e.second.c_str(), 0);
    }
    ~Dictionary() { av_dict_free(&dict); }
};

}  // namespace

// The text is hours:minutes:seconds.milliseconds, and sub-millisecond parts are dropped, not
// rounded. For example, 3723004999 µs is 3723 s plus 4999 µs, which gives 01:02:03.004, and 999 µs
// gives .000. Hours are not capped at two digits. Zero and AV_NOPTS_VALUE both leave the text
// empty.
TEST(StreamDescription, DurationTexts) {
    struct Case {
        int64_t microseconds;
        const char* text;
    } cases[] = {
        {(3600 + 23 * 60 + 45) * INT64_C(1000000) + 4000, "01:23:45.004"},
        {3723004999, "01:02:03.004"},
        {999, "00:00:00.000"},
        {INT64_C(101) * 3600 * 1000000, "101:00:00.000"},
        {0, ""},
        {AV_NOPTS_VALUE, ""},
    };
    for (const Case& c : cases) {
        StreamDescription d;
        // setDuration reports success even for the values that yield no text.
        EXPECT_TRUE(d.setDuration(c.microseconds));
        EXPECT_EQ(d.durationText, c.text) << c.microseconds;
    }
}

// A zero rate is shown as VBR; any other rate is shown as its plain number and also stored in
// bitRate.
TEST(StreamDescription, BitRateZeroIsVariable) {
    StreamDescription d;
    d.setBitRate(0);
    EXPECT_EQ(d.bitRateText, "VBR");
    d.setBitRate(640000);
    EXPECT_EQ(d.bitRateText, "640000");
    EXPECT_EQ(d.bitRate, 640000);
}

TEST(StreamDescription, LayoutWithoutMaskIsGuessedFromTheChannelCount) {
    struct Case {
        int channels;
        uint64_t mask;
        const char* text;
    } cases[] = {
        {1, 0x4, "mono"},       {2, 0x3, "stereo"},      {3, 0xB, "2.1"},
        {4, 0x107, "4.0"},      {5, 0x37, "5.0"},        {6, 0x3F, "5.1"},
        {7, 0x70F, "6.1"},      {8, 0x63F, "7.1"},       {10, 0, "10 channels"},
    };
    // With a zero mask, the mask is picked from the channel count and stored back in
    // channelLayout. A count with no default, such as 10, keeps 0 and is shown as a channel count.
    for (const Case& c : cases) {
        StreamDescription d;
        d.setChannels(c.channels);
        // setChannels comes first because the guess reads the count set there.
        d.setChannelLayout(0);
        EXPECT_EQ(d.channelLayout, c.mask) << c.channels;
        EXPECT_EQ(d.layoutText, c.text) << c.channels;
    }
    StreamDescription named;
    named.setChannels(6);
    named.setChannelLayout(0x60F);
    EXPECT_EQ(named.layoutText, "5.1(side)");
    StreamDescription unnamed;
    unnamed.setChannels(3);
    unnamed.setChannelLayout(0x13);
    EXPECT_EQ(unnamed.layoutText, "3 channels (FL+FR+BL)");
}

// Title and language both write languageText, so whichever comes later in the dictionary wins,
// whatever the case of the key. With neither key present, the default stays.
TEST(StreamDescription, LanguageComesFromTheLaterOfTitleAndLanguage) {
    struct Case {
        Dictionary metadata;
        const char* language;
    } cases[] = {
        {{{"language", "jpn"}, {"title", "Commentary"}}, "Commentary"},
        {{{"TITLE", "Commentary"}, {"LANGUAGE", "jpn"}}, "jpn"},
        {{{"language", "jpn"}}, "jpn"},
        {{{"handler_name", "SoundHandler"}}, "und"},
        {{}, "und"},
    };
    for (const Case& c : cases) {
        StreamDescription d;
        // The default is set before the metadata so that metadata lacking both keys still leaves
        // it in place.
        d.setDefaultLanguage();
        d.setMetadata(c.metadata.dict);
        EXPECT_EQ(d.languageText, c.language);
    }
}

TEST(StreamDescription, MetadataTextsKeepTheFirst32EntriesWhole) {
    const std::string longValue(3000, 'x');
    Dictionary many{{"key0", longValue}};
    // Keys key1 to key39 follow key0 in order, so index 31 holds key31 and key32 onward are
    // dropped. The 3000-character value of key0 must survive whole.
    for (int i = 1; i < 40; ++i) av_dict_set(&many.dict, ("key" + std::to_string(i)).c_str(), "v", 0);
    StreamDescription d;
    d.setMetadata(many.dict);
    ASSERT_EQ(d.metadataTexts.size(), 32u);
    EXPECT_EQ(d.metadataTexts[0], "key0:" + longValue);
    EXPECT_EQ(d.metadataTexts[31], "key31:v");
}

TEST(StreamDescription, GbkMetadataIsShownAsChineseText) {
    // "中文" in GBK: not valid UTF-8.
    Dictionary gbk{{"title", "\xD6\xD0\xCE\xC4"}};
    StreamDescription d;
    d.setMetadata(gbk.dict);
    EXPECT_EQ(d.languageText, "中文");
    ASSERT_EQ(d.metadataTexts.size(), 1u);
    EXPECT_EQ(d.metadataTexts[0], "title:中文");
    // Text that is already valid UTF-8 passes through narrowToUtf8 unchanged.
    EXPECT_EQ(narrowToUtf8("电影"), "电影");
    EXPECT_EQ(narrowToUtf8("ab\xD6\xD0\xFF\xFF"), "ab中") << "stops where neither reads";
}
