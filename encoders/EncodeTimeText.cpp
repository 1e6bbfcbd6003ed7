/*
 * Formats whole seconds as zero-padded hh:mm:ss between a prefix and an optional suffix, then
 * converts the UTF-8 text to UTF-16; hours are not capped at two digits.
 */
#include "encoders/EncodeTimeText.h"

#include <cstdio>

#include "platform/Utf.h"

namespace {

std::u16string clockText(const char* prefix, uint64_t s, const char* suffix) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%02llu:%02llu:%02llu%s", prefix, static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s % 3600 / 60), static_cast<unsigned long long>(s % 60), suffix);
    return utf8ToUtf16(text);
}

}  // namespace

std::u16string progressTimeText(uint64_t samplesDone, int32_t sampleRate) {
    // A rate of 0 or below shows 00:00:00 instead of dividing by zero. For example, 4800000
    // samples at 48000 Hz is 100 s, shown as 00:01:40.
    return clockText("完成:", sampleRate > 0 ? samplesDone / static_cast<uint64_t>(sampleRate) : 0, "");
}

std::u16string elapsedTimeText(int32_t seconds) {
    // Negative seconds show as 00:00:00.
    return clockText("用时:", seconds > 0 ? static_cast<uint64_t>(seconds) : 0, "。");
}
