/*
 * Checks the progress and elapsed-time labels, zero-padded hours:minutes:seconds.
 */
#include <gtest/gtest.h>

#include "encoders/EncodeTimeText.h"

TEST(EncodeTimeText, HoursMinutesAndSecondsOfAudioAndOfARun) {
    EXPECT_EQ(progressTimeText(0, 48000), u"完成:00:00:00");
    // 3723 seconds are 1:02:03; the extra 47999 samples are under one second and dropped.
    EXPECT_EQ(progressTimeText(uint64_t(3723) * 48000 + 47999, 48000), u"完成:01:02:03");
    EXPECT_EQ(progressTimeText(uint64_t(360000) * 48000, 48000), u"完成:100:00:00");  // more digits past 99 hours
    EXPECT_EQ(elapsedTimeText(3723), u"用时:01:02:03。");
    EXPECT_EQ(elapsedTimeText(0), u"用时:00:00:00。");
}
