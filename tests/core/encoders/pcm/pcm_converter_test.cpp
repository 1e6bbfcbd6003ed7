/*
 * Tests PcmConverterTable, a square table indexed [from][to] by format code whose entries convert
 * count samples from one buffer into another. store and load turn one sample into and out of the
 * bytes of a format's in-memory type, with S20, S24 and S32 all held as int32_t, and convert
 * passes one sample through the table. The cases fix rounding, clamping and NaN, a round trip of
 * every 16-bit value through each format, and that a count of zero or less writes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "encoders/pcm/PcmConverter.h"

namespace {

using F = PcmSampleFormat;

// The enum's integer value indexes both PcmFormatBytes and the table.
int code(F f) { return static_cast<int>(f); }

// One sample of format f, as its in-memory bytes.
std::vector<uint8_t> store(F f, double v) {
    std::vector<uint8_t> b(PcmFormatBytes[code(f)]);
    // The generic lambda copies exactly the bytes of whatever type each case casts to.
    auto put = [&](auto x) { std::memcpy(b.data(), &x, sizeof x); };
    switch (f) {
    case F::U8: put(static_cast<uint8_t>(v)); break;
    case F::S8: put(static_cast<int8_t>(v)); break;
    case F::S16: put(static_cast<int16_t>(v)); break;
    case F::S20:
    case F::S24:
    case F::S32: put(static_cast<int32_t>(v)); break;
    case F::FLT: put(static_cast<float>(v)); break;
    case F::DBL: put(v); break;
    }
    return b;
}

double load(F f, const uint8_t* p) {
    switch (f) {
    // U8 is returned as its raw unsigned value, so silence reads as 128.
    case F::U8: return *p;
    case F::S8: return static_cast<int8_t>(*p);
    case F::S16: { int16_t x; std::memcpy(&x, p, 2); return x; }
    case F::FLT: { float x; std::memcpy(&x, p, 4); return x; }
    case F::DBL: { double x; std::memcpy(&x, p, 8); return x; }
    // S20, S24 and S32 are all read as a 4-byte int32_t.
    default: { int32_t x; std::memcpy(&x, p, 4); return x; }
    }
}

double convert(F from, double v, F to) {
    const std::vector<uint8_t> in = store(from, v);
    // Eight zeroed bytes hold one sample of the widest format, DBL.
    uint8_t out[8] = {};
    PcmConverterTable[code(from)][code(to)](out, in.data(), 1);
    return load(to, out);
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Worked cases: FLT 0.5 to U8 is 0.5 * 128 + 128 = 192; FLT -0.7 to S8 is -89.6, truncated to -89;
// S32 16777217 becomes float 16777216, which over 2^31 is exactly 0.0078125 even for DBL; U8 1 to
// S24 is (1 - 128) * 65536 = -8323072.
TEST(PcmConverter, RoundsAndClampsAsDocumented) {
    struct Case {
        F from;
        double value;
        F to;
        double expected;
    } cases[] = {
        // full scale and beyond, both float widths
        {F::FLT, 1.0, F::U8, 255}, {F::FLT, 1.0, F::S8, 127}, {F::FLT, 1.0, F::S16, 32767},
        {F::FLT, 1.0, F::S20, 524287}, {F::FLT, 1.0, F::S24, 8388607}, {F::FLT, 1.0, F::S32, 2147483647},
        {F::FLT, -1.0, F::U8, 0}, {F::FLT, -1.0, F::S8, -128}, {F::FLT, -1.0, F::S16, -32768},
        {F::FLT, -1.0, F::S20, -524288}, {F::FLT, -1.0, F::S24, -8388608}, {F::FLT, -1.0, F::S32, -2147483648.0},
        {F::DBL, 1.0, F::S16, 32767}, {F::DBL, 1.0, F::S32, 2147483647}, {F::DBL, -1.0, F::S24, -8388608},
        {F::FLT, 2.0, F::S32, 2147483647}, {F::DBL, -2.0, F::S32, -2147483648.0}, {F::DBL, 3.0, F::U8, 255},
        // truncation toward zero
        {F::FLT, 0.0, F::U8, 128}, {F::FLT, 0.5, F::U8, 192}, {F::FLT, 0.5, F::S16, 16384},
        {F::FLT, -0.00390625, F::U8, 127}, {F::FLT, -0.00390625, F::S16, -128}, {F::FLT, -0.7, F::S8, -89},
        {F::DBL, -0.7, F::S8, -89}, {F::FLT, 1.0 / 65536, F::U8, 128}, {F::FLT, 1.0 / 65536, F::S24, 128},
        {F::FLT, -1.0 / 65536, F::U8, 127}, {F::FLT, -1.0 / 65536, F::S24, -128},
        {F::DBL, 0.99999999, F::S32, 2147483626}, {F::DBL, -0.5000000001, F::S32, -1073741824},
        // NaN goes to the minimum
        {F::FLT, notANumber, F::U8, 0}, {F::FLT, notANumber, F::S16, -32768}, {F::FLT, notANumber, F::S32, -2147483648.0},
        {F::DBL, notANumber, F::S24, -8388608}, {F::DBL, notANumber, F::S32, -2147483648.0},
        // integer to float keeps single precision
        {F::S32, 2147483647, F::FLT, 1.0}, {F::S32, 16777217, F::FLT, 0.0078125},
        {F::S32, 16777217, F::DBL, 0.0078125}, {F::U8, 0, F::FLT, -1.0}, {F::S24, -8388608, F::DBL, -1.0},
        {F::S20, 1, F::FLT, 1.0 / 524288}, {F::S8, 64, F::DBL, 0.5},
        // integer to integer: arithmetic shifts, U8 offset by 128
        {F::S16, -1, F::S8, -1}, {F::S16, -1, F::U8, 127}, {F::S16, 32767, F::U8, 255},
        {F::U8, 0, F::S16, -32768}, {F::U8, 0, F::S32, -2147483648.0}, {F::S20, -524288, F::S24, -8388608},
        {F::S20, -524288, F::S32, -2147483648.0}, {F::S24, 8388607, F::S20, 524287}, {F::S32, -1, F::S20, -1},
        {F::S24, -65536, F::S8, -1}, {F::S8, -128, F::U8, 0}, {F::U8, 255, F::S8, 127},
        {F::S8, -128, F::S32, -2147483648.0}, {F::U8, 1, F::S24, -8323072},
        // float widths
        {F::FLT, 0.1f, F::DBL, static_cast<double>(0.1f)}, {F::DBL, 0.1, F::FLT, static_cast<double>(0.1f)},
    };
    // EXPECT_EQ compares doubles exactly, so every case must land on the listed value bit for bit.
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.from, c.value, c.to), c.expected)
            << code(c.from) << " " << c.value << " -> " << code(c.to);
}

TEST(PcmConverter, EverySixteenBitValueToEveryFormatAndBack) {
    std::vector<int16_t> all(65536);
    // Index i holds i - 32768, so the vector runs from -32768 to 32767 in order.
    for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
    // What each format holds for s, written out without shifts.
    auto expected = [](F f, int s) -> double {
        // floor(s / 256.0) matches an arithmetic shift right by 8: s = -1 gives -1, so U8 gets
        // 127.
        const double high = std::floor(s / 256.0);
        switch (f) {
        case F::U8: return high + 128;
        case F::S8: return high;
        case F::S16: return s;
        case F::S20: return s * 16.0;
        case F::S24: return s * 256.0;
        case F::S32: return s * 65536.0;
        // The two float formats hold s / 32768, so -32768 is exactly -1.0.
        default: return s / 32768.0;
        }
    };
    // Every format code is a target, S16 itself included.
    for (int to = 0; to < PcmFormatCount; ++to) {
        const F f = static_cast<F>(to);
        const int width = PcmFormatBytes[to];
        std::vector<uint8_t> out(all.size() * width);
        PcmConverterTable[code(F::S16)][to](out.data(), all.data(), static_cast<int32_t>(all.size()));
        std::vector<int16_t> back(all.size());
        // The converted buffer is turned back to S16 for the round-trip check.
        PcmConverterTable[to][code(F::S16)](back.data(), out.data(), static_cast<int32_t>(all.size()));
        int wrong = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const int s = all[i];
            // All mismatches are counted, but only the first five per format are reported.
            if (load(f, &out[i * width]) != expected(f, s) && ++wrong <= 5)
                ADD_FAILURE() << "S16 " << s << " -> " << to << " gave " << load(f, &out[i * width]);
            // Wider formats come back unchanged; 8-bit ones lose the low byte.
            const int again = width == 1 ? static_cast<int>(expected(F::S8, s)) * 256 : s;
            if (back[i] != again && ++wrong <= 5)
                ADD_FAILURE() << "S16 " << s << " via " << to << " came back as " << back[i];
        }
        EXPECT_EQ(wrong, 0) << "format " << to;
    }
}

TEST(PcmConverter, CountOfZeroOrLessWritesNothing) {
    const uint8_t in[64] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int from = 0; from < PcmFormatCount; ++from)
        for (int to = 0; to < PcmFormatCount; ++to)
            for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
                uint8_t out[64];
                // The 0xA5 fill shows any byte a converter writes.
                std::memset(out, 0xA5, sizeof out);
                PcmConverterTable[from][to](out, in, count);
                for (uint8_t b : out) ASSERT_EQ(b, 0xA5) << from << " -> " << to << " count " << count;
            }
}
