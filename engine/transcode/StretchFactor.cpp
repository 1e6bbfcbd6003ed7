/*
 * Checks the stretch texts against exact patterns before parsing them, so strtod and atoi only
 * ever see digits, and turns them into a factor kept within 0.5 to 2.0. A ratio gives target over
 * source, and two durations give current over target. An exact factor of 1 returns a notice with
 * factor 0, and every refusal carries factor -1 with its message.
 */
#include "engine/transcode/StretchFactor.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Utf.h"

namespace {

constexpr double kMin = 0.5;
constexpr double kMax = 2.0;

// True only when [from, to) is non-empty and holds ASCII digits alone, so "/5" and "5/" fail.
bool digits(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return from < to;
}

// [0-2].[0-9]{1,16}, the dot a real dot: "2/1" is a ratio, not 2.
bool isPlainFactor(const std::string& t) {
    // Length 3 to 18: one digit 0-2, a dot, then 1 to 16 digits; "2.5" passes here and the range
    // check refuses it later.
    return t.size() >= 3 && t.size() <= 18 && t[0] >= '0' && t[0] <= '2' && t[1] == '.' && digits(t, 2, t.size());
}

// [0-9]{1,9}/[0-9]{1,9}
bool isRatio(const std::string& t) {
    const size_t slash = t.find('/');
    // slash <= 9 caps the numerator at 9 digits; find takes the first slash, so a second slash
    // lands in the denominator and fails digits.
    return slash != std::string::npos && slash <= 9 && t.size() - slash - 1 <= 9 && digits(t, 0, slash) &&
           digits(t, slash + 1, t.size());
}

// 0[0-4]:[0-5][0-9]:[0-5][0-9].[0-9]{3} (any character before the milliseconds)
bool isTargetDuration(const std::string& t) {
    auto in = [&](size_t i, char lo, char hi) { return t[i] >= lo && t[i] <= hi; };
    // Exactly 12 characters, at most "04:59:59.999"; t[8] may be anything but a line break.
    return t.size() == 12 && t[0] == '0' && in(1, '0', '4') && t[2] == ':' && in(3, '0', '5') && digits(t, 4, 5) &&
           t[5] == ':' && in(6, '0', '5') && digits(t, 7, 8) && t[8] != '\n' && t[8] != '\r' && digits(t, 9, 12);
}

StretchResult refuse(const std::u16string& message) { return StretchResult{-1, message, false}; }

StretchResult noChange() { return StretchResult{0, u"拉伸系数为1，时长无变法！", true}; }

// hh at 0-1, mm at 3-4, ss at 6-7, mmm at 9-11; a piece that is no number counts 0.
int durationMs(const std::string& text) {
    auto piece = [&](size_t at, size_t n) {
        // A piece starting past the end counts 0; example "00:01:30.500" gives
        // ((0*60+1)*60+30)*1000+500 = 90500.
        return at < text.size() ? std::atoi(text.substr(at, n).c_str()) : 0;
    };
    return ((piece(0, 2) * 60 + piece(3, 2)) * 60 + piece(6, 2)) * 1000 + piece(9, 3);
}

}  // namespace

StretchResult stretchFromRatio(const std::u16string& text) {
    if (text.size() > 18) return refuse(u"拉伸系数有误请重新输入！");
    const std::string narrow = utf16ToUtf8(text);
    if (isPlainFactor(narrow)) {
        const double factor = std::strtod(narrow.c_str(), nullptr);
        if (factor < kMin || factor > kMax) return refuse(u"拉伸系数有误，请保持值在-95~+2.0内！");
        return StretchResult{factor, {}, false};
    }
    if (!isRatio(narrow)) return refuse(u"拉伸系数有误，确保除数与被除数是小于9位的正整数！");
    const size_t slash = narrow.find('/');
    const double source = std::strtod(narrow.substr(0, slash).c_str(), nullptr);
    const double target = std::strtod(narrow.substr(slash + 1).c_str(), nullptr);
    if (source == 0 || target == 0) return refuse(u"拉伸系数有误，帧率不能为零。");
    // Example "24000/23976": source 24000 and target 23976 give 0.999.
    const double factor = target / source;
    if (factor == 1) return noChange();
    if (factor < kMin || factor > kMax) return refuse(u"拉伸系数计算有误，保持在[0.5,2.0]！");
    return StretchResult{factor, {}, false};
}

StretchResult stretchFromDurations(const std::u16string& current, const std::u16string& target) {
    if (target.size() != 12) return refuse(u"时间格式错误，请重新输入！");
    // The current text is not pattern-checked: durationMs reads its pieces as they stand, at most
    // 13 bytes.
    const std::string now = utf16ToUtf8(current).substr(0, 13);
    const std::string wanted = utf16ToUtf8(target).substr(0, 13);
    if (!isTargetDuration(wanted)) return refuse(u"不匹配时间正则请重新输入！");
    const int currentMs = durationMs(now);
    const int targetMs = durationMs(wanted);
    // Zero on either side is refused before the division.
    if (currentMs == 0 || targetMs == 0) return refuse(u"拉伸系数有误，不能为0。");
    // Example: 01:00:00.000 to 00:45:00.000 gives 3600000 / 2700000 = 1.333.
    const double factor = static_cast<double>(currentMs) / targetMs;
    if (factor == 1) return noChange();
    if (factor < kMin || factor > kMax) {
        char text[256];
        std::snprintf(text, sizeof text, "拉伸系数:%f，请保持在[0.5,2.0]！", factor);
        return refuse(utf8ToUtf16(text));
    }
    return StretchResult{factor, {}, false};
}
