#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoders/truehd/CoreInterleaver.h"
#include "support/TestFiles.h"

namespace {

// Each packet is one byte naming its lane and index: 'a'+i for AC-3, 'A'+i for TrueHD.
struct Arrival {
    CoreInterleaver::Lane lane;
    int count;  // packets pushed in a row
};

std::string interleave(int ac3Size, int thdSize, bool withAc3, const std::vector<Arrival>& arrivals) {
    TempDir dir;
    const std::string path = dir.file("out");
    FILE* out = std::fopen(path.c_str(), "wb");
    CoreInterleaver il(ac3Size, thdSize, withAc3);
    il.setOutput(out);
    int next[2] = {0, 0};
    for (const Arrival& a : arrivals)
        for (int i = 0; i < a.count; ++i) {
            const uint8_t byte = uint8_t((a.lane == CoreInterleaver::Ac3 ? 'a' : 'A') + next[a.lane]++);
            EXPECT_TRUE(il.push(a.lane, &byte, 1));
        }
    EXPECT_TRUE(il.end(CoreInterleaver::TrueHd));
    EXPECT_TRUE(il.end(CoreInterleaver::Ac3));
    EXPECT_EQ(il.pending(), 0u);
    std::fclose(out);
    const std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(CoreInterleaver, OrdersByFrameStartWhateverTheArrivalOrder) {
    using L = CoreInterleaver;
    // AC-3 frames of 4 samples, TrueHD of 1: starts a0=0 a1=4 a2=8; A..L at 0..11.
    const std::string expected = "aABCDbEFGHcIJKL";
    const std::vector<std::vector<Arrival>> orders = {
        {{L::Ac3, 3}, {L::TrueHd, 12}},                                  // core far ahead
        {{L::TrueHd, 12}, {L::Ac3, 3}},                                  // TrueHD far ahead
        {{L::TrueHd, 5}, {L::Ac3, 1}, {L::TrueHd, 7}, {L::Ac3, 2}},      // TrueHD lags and jumps
        {{L::Ac3, 1}, {L::TrueHd, 1}, {L::Ac3, 1}, {L::TrueHd, 11}, {L::Ac3, 1}},
    };
    for (size_t i = 0; i < orders.size(); ++i) EXPECT_EQ(interleave(4, 1, true, orders[i]), expected) << "order " << i;
}

TEST(CoreInterleaver, AnAc3FrameGoesFirstOnATieAndTheLaneThatEndsLastFinishes) {
    using L = CoreInterleaver;
    // Ties at 0 and 2; the TrueHD stream runs on after the core has ended.
    EXPECT_EQ(interleave(2, 1, true, {{L::TrueHd, 5}, {L::Ac3, 2}}), "aABbCDE");
    // The core runs on after TrueHD has ended.
    EXPECT_EQ(interleave(2, 1, true, {{L::TrueHd, 1}, {L::Ac3, 3}}), "aAbc");
}

TEST(CoreInterleaver, WithoutCoreEveryTrueHdPacketGoesOutAtOnceAndEmptyOnesWriteNothing) {
    TempDir dir;
    FILE* out = std::fopen(dir.file("out").c_str(), "wb");
    CoreInterleaver il(1536, 40, false);
    il.setOutput(out);
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_TRUE(il.push(CoreInterleaver::TrueHd, data, 0));
    EXPECT_TRUE(il.push(CoreInterleaver::TrueHd, data, 3));
    EXPECT_EQ(il.pending(), 0u);
    std::fclose(out);
    EXPECT_EQ(readFile(dir.file("out")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(CoreInterleaver, AFailedWriteIsReported) {
    FILE* out = std::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0);
    CoreInterleaver il(1536, 40, false);
    il.setOutput(out);
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_FALSE(il.push(CoreInterleaver::TrueHd, data, 3));
    std::fclose(out);
}

}  // namespace
