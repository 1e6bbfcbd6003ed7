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
Bytes repeated(const Bytes& unit, int times) { return concat(std::vector<Bytes>(size_t(times), unit)); }
// An AC-3 frame whose filler holds a TrueHD major sync word.
Bytes ac3HoldingASyncWord() {
    Bytes frame = ac3();
    const uint8_t word[] = {0xF8, 0x72, 0x6F, 0xBA};
    std::copy(word, word + 4, frame.begin() + 100);
    return frame;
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
        // A core has a frame every 38.4 units: the first may come well after the first major sync.
        {"AC-3 38 units after the major sync", concat({major(), repeated(plain(), 37), ac3(), plain()}),
         ProbeTrueHDCore},
        // Cut between two major syncs: the walk goes on to the first.
        {"TrueHD cut before a major sync", concat({repeated(plain(), 12), major(), plain(), plain()}), ProbeTrueHD},
        {"MLP cut before a major sync", concat({repeated(plain(), 5), mlp(), plain()}), ProbeMlp},
        {"AC-3 frames before the first major sync", concat({ac3(), plain(), plain(), ac3(), plain(), major(), plain()}),
         ProbeTrueHDCore},
        {"cut inside a unit", concat({Bytes{0x12, 0x34, 0x56}, major(), plain(), plain(), major(), plain()}),
         ProbeTrueHD},
        // Every major-sync word is tried: the first here leads nowhere (its unit's length is 0).
        {"a major-sync word that leads nowhere before the stream",
         concat({Bytes{0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xF8, 0x72, 0x6F, 0xBA, 0x00}, major(), plain(), ac3(),
                 major(), plain()}),
         ProbeTrueHDCore},
        {"damaged first AC-3 frame", concat({ac3Frame(3, 10, 400), major(), plain(), ac3(), major(), plain()}),
         ProbeTrueHDCore},
        // Nothing the probe can tell from: FFmpeg probes the file.
        {"AC-3 among units without a major sync", concat({ac3(), plain(), plain(), plain(), plain()}), ProbeUnknown},
        {"first major sync past the data read", concat({repeated(plain(8190), 47), major(), plain()}), ProbeUnknown},
        {"a major sync word by chance in AC-3 frames", concat({ac3HoldingASyncWord(), ac3(), ac3()}), ProbeAc3},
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
