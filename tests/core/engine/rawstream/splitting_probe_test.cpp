#include <gtest/gtest.h>

#include <memory>

#include "engine/rawstream/Ac3FrameSize.h"
#include "platform/BitReader.h"
#include "engine/rawstream/BitstreamReader.h"
#include "engine/rawstream/Splitting.h"
#include "support/RawStreams.h"
#include "support/TestFiles.h"

namespace {

ProbeKind probeFile(const std::string& path) {
    std::unique_ptr<Splitting> s(Splitting::create());
    s->openForProbe(path, 2);
    return s->probe();
}

Bytes major(uint32_t length = 64, bool flag = false, unsigned value = 0) {
    return trueHdUnit(length, kTrueHDMajorSync, flag, value);
}
Bytes plain(uint32_t length = 40) { return trueHdUnit(length); }
Bytes mlp() { return trueHdUnit(64, kMlpMajorSync); }
Bytes ac3(unsigned fscod = 0, unsigned frmsizecod = 36) {
    return ac3Frame(fscod, frmsizecod, uint32_t(ac3FrameBytes(fscod, frmsizecod)));
}

}  // namespace

TEST(SplittingProbe, ClassifiesTheFirstUnits) {
    struct Case {
        const char* what;
        Bytes file;
        ProbeKind expected;
    } cases[] = {
        {"TrueHD", concat({major(), plain(), plain(), plain(), plain()}), ProbeTrueHD},
        {"TrueHD with core", concat({ac3(), major(), plain(), ac3(), plain()}), ProbeTrueHDCore},
        {"extension flag and value", concat({major(64, true, 5), plain(), plain()}), ProbeTrueHDAtoms},
        {"extension flag without value", concat({major(64, true, 0), plain(), plain()}), ProbeTrueHD},
        {"extension value without flag", concat({major(64, false, 9), plain(), plain()}), ProbeTrueHD},
        {"extension and core", concat({major(64, true, 1), ac3(1, 37), plain()}), ProbeTrueHDAtomsCore},
        {"AC-3 only", concat({ac3(), ac3(), ac3()}), ProbeAc3},
        {"AC-3 at 32 kHz", concat({ac3(2, 0), ac3(2, 0)}), ProbeAc3},
        {"MLP", concat({mlp(), plain(), plain()}), ProbeMlp},
        {"MLP with AC-3", concat({mlp(), ac3(), plain()}), ProbeUnknown},
        {"no sync at all", concat({plain(), plain(), plain(), plain(), plain()}), ProbeUnknown},
        {"AC-3 after the fourth unit", concat({major(), plain(), plain(), plain(), ac3(), plain()}), ProbeTrueHD},
        {"fscod 3", concat({ac3Frame(3, 10, 400), major(), plain()}), ProbeUnknown},
        {"fscod 3 after TrueHD", concat({major(), ac3Frame(3, 10, 400), ac3(), plain()}), ProbeTrueHD},
        {"frmsizecod 38", concat({ac3Frame(0, 38, 400), major(), plain()}), ProbeUnknown},
        {"only unit ends at the end of the data", major(), ProbeUnknown},
        {"AC-3 ends at the end of the data", concat({major(), ac3()}), ProbeTrueHD},
        {"zero-length units", Bytes(64, 0), ProbeUnknown},
        {"header cut off", concat({major(), plain(), Bytes{0x80, 0x10, 0, 0, 0}}), ProbeTrueHD},
        {"empty file", Bytes{}, ProbeUnknown},
        {"7 bytes", Bytes{0x0B, 0x77, 0, 0, 0x24, 0x40, 0}, ProbeUnknown},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeFile(dir.file("in.thd"), c.file);
        EXPECT_EQ(probeFile(dir.file("in.thd")), c.expected) << c.what;
    }
    EXPECT_EQ(probeFile(dir.file("missing.thd")), ProbeUnknown);
}

TEST(SplittingProbe, ReadsOnlyTheProbeChunk) {
    TempDir dir;
    std::unique_ptr<Splitting> s(Splitting::create());
    writeFile(dir.file("big.thd"), Bytes(500000, 0x11));
    ASSERT_NE(s->openForProbe(dir.file("big.thd"), 2), nullptr);
    EXPECT_EQ(s->chunkSize(), 384000);
    EXPECT_EQ(s->inputSize(), 500000u);
    EXPECT_EQ(s->openForProbe(dir.file("big.thd"), 0), nullptr);
}

TEST(Ac3FrameSize, MatchesFfmpegForEveryCode) {
    for (unsigned fscod = 0; fscod < 4; ++fscod)
        for (unsigned code = 0; code < 40; ++code)
            EXPECT_EQ(uint32_t(ac3FrameBytes(fscod, code)), ffmpegAc3FrameBytes(fscod, code))
                << "fscod " << fscod << " frmsizecod " << code;
}

TEST(BitReaders, StopAtTheEndOfTheirRange) {
    const uint8_t data[] = {0xA5, 0x0F};
    BitReader bits(data, 2);
    EXPECT_EQ(bits.read(4), 0xAu);
    EXPECT_EQ(bits.read(8), 0x50u);
    EXPECT_FALSE(bits.overrun());
    EXPECT_EQ(bits.read(8), 0xF0u);  // four real bits, then zeros
    EXPECT_TRUE(bits.overrun());
    BitReader skipper(data, 2);
    skipper.skip(1000);
    EXPECT_EQ(skipper.read(64), 0u);

    BitstreamReader stream(data, 2);
    uint32_t v = 0;
    EXPECT_TRUE(stream.read(12, &v));
    EXPECT_EQ(v, 0xA50u);
    EXPECT_FALSE(stream.read(5, &v));
    EXPECT_TRUE(stream.read(4, &v));
    EXPECT_EQ(v, 0xFu);
}
