/*
 * Checks the two ways a stretch factor is derived, from a ratio text and from a pair of durations,
 * against tables of expected factors and messages. Each row gives the input, the factor the result
 * must hold (-1 when refused, 0 when the length would not change) and the exact message text. Each
 * loop also requires the notice flag to be set exactly when the factor is 0. SCOPED_TRACE tags
 * every failure with the row's index.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "engine/transcode/StretchFactor.h"

namespace {

// One ratio text with the factor and message stretchFromRatio must return for it.
struct RatioCase {
    const char16_t* text;
    double factor;             // -1 refused, 0 no stretch
    const char16_t* message;   // empty: none
};

// A ratio a/b gives the factor b/a: 23976/24000 gives 24000/23976 and 1/2 gives 2.0. Both ends of
// [0.5, 2.0] are taken, while 1/3 and 3/1 fall outside. A plain decimal is the factor itself, yet
// 3.0 draws another message than 2.5. A comma, a sign, full-width digits, an empty text and a
// ten-digit number are all refused with one message.
const RatioCase kRatios[] = {
    {u"24000/23976", 0.999, u""},
    {u"23976/24000", 24000.0 / 23976.0, u""},
    {u"1/3", -1, u"拉伸系数计算有误，保持在[0.5,2.0]！"},
    {u"3/1", -1, u"拉伸系数计算有误，保持在[0.5,2.0]！"},
    {u"1/2", 2.0, u""},
    {u"2/1", 0.5, u""},  // a ratio, not the plain factor 2
    {u"0/1000", -1, u"拉伸系数有误，帧率不能为零。"},
    {u"1000/0", -1, u"拉伸系数有误，帧率不能为零。"},
    {u"1001/1001", 0, u"拉伸系数为1，时长无变法！"},
    {u"1.5", 1.5, u""},
    {u"1.0", 1.0, u""},
    {u"2.0", 2.0, u""},
    {u"0.5", 0.5, u""},
    {u"0.4", -1, u"拉伸系数有误，请保持值在-95~+2.0内！"},
    {u"2.5", -1, u"拉伸系数有误，请保持值在-95~+2.0内！"},
    {u"3.0", -1, u"拉伸系数有误，确保除数与被除数是小于9位的正整数！"},
    {u"1,5", -1, u"拉伸系数有误，确保除数与被除数是小于9位的正整数！"},
    {u"", -1, u"拉伸系数有误，确保除数与被除数是小于9位的正整数！"},
    {u"1234567890/1", -1, u"拉伸系数有误，确保除数与被除数是小于9位的正整数！"},
    {u"-24000/23976", -1, u"拉伸系数有误，确保除数与被除数是小于9位的正整数！"},
    {u"１/２", -1, u"拉伸系数有误，确保除数与被除数是小于9位的正整数！"},
    {u"123456789/123456789", -1, u"拉伸系数有误请重新输入！"},  // 19 characters
};

TEST(StretchFromRatio, FactorsAndMessages) {
    for (size_t i = 0; i < std::size(kRatios); ++i) {
        const RatioCase& c = kRatios[i];
        SCOPED_TRACE(i);
        const StretchResult r = stretchFromRatio(c.text);
        // Exact doubles are compared, so 24000/23976 must come out as the same division the table
        // does.
        EXPECT_DOUBLE_EQ(r.factor, c.factor);
        EXPECT_EQ(r.message, std::u16string(c.message));
        // The notice flag marks only the no-stretch case.
        EXPECT_EQ(r.notice, c.factor == 0);
    }
}

// Two duration texts, the current length and the target, with the factor and message expected.
struct DurationCase {
    const char16_t* current;
    const char16_t* target;
    double factor;
    const char16_t* message;
};

// The factor is current over target: one hour stretched to 1:00:03.6 gives 3600000/3603600. A
// one-digit hour, 05 hours and 60 minutes each fail with their own message. A zero target, an
// empty current text or an unreadable one all give the zero-factor message. A factor out of range
// is written into its message with six decimals, so 10 s to 30 s shows 0.333333.
const DurationCase kDurations[] = {
    {u"01:00:00.000", u"01:00:03.600", 3600000.0 / 3603600.0, u""},  // about 0.999
    {u"01:00:00.000", u"00:30:00.000", 2.0, u""},
    {u"01:00:00.000", u"02:00:00.000", 0.5, u""},
    {u"01:00:00.000", u"01:00:00.000", 0, u"拉伸系数为1，时长无变法！"},
    {u"01:00:00.000", u"5:00:00.000", -1, u"时间格式错误，请重新输入！"},
    {u"01:00:00.000", u"05:00:00.000", -1, u"不匹配时间正则请重新输入！"},
    {u"01:00:00.000", u"00:60:00.000", -1, u"不匹配时间正则请重新输入！"},
    {u"01:00:00.000", u"00:00:00.000", -1, u"拉伸系数有误，不能为0。"},
    {u"", u"01:00:00.000", -1, u"拉伸系数有误，不能为0。"},
    {u"xx:yy", u"01:00:00.000", -1, u"拉伸系数有误，不能为0。"},
    {u"00:00:10.000", u"00:00:30.000", -1, u"拉伸系数:0.333333，请保持在[0.5,2.0]！"},
    {u"00:00:30.000", u"00:00:10.000", -1, u"拉伸系数:3.000000，请保持在[0.5,2.0]！"},
    // The current duration is read by position only, whatever stands between.
    {u"00x00x20x000", u"00:00:10.000", 2.0, u""},
};

TEST(StretchFromDurations, FactorsAndMessages) {
    for (size_t i = 0; i < std::size(kDurations); ++i) {
        const DurationCase& c = kDurations[i];
        SCOPED_TRACE(i);
        const StretchResult r = stretchFromDurations(c.current, c.target);
        EXPECT_DOUBLE_EQ(r.factor, c.factor);
        EXPECT_EQ(r.message, std::u16string(c.message));
        EXPECT_EQ(r.notice, c.factor == 0);
    }
}

}  // namespace
