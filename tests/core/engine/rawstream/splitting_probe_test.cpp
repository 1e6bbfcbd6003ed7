#include <gtest/gtest.h>

#include <memory>

#include "engine/rawstream/Ac3FrameSize.h"
#include "platform/BitReader.h"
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

// A stream of n TrueHD/MLP units, `sync` first and every 16th, in step by
// their timing; `frame` after every `every`-th unit when given. With
// damagedSyncs, each major sync's word is hit by a flipped bit.
Bytes chain(int n, const Bytes& sync = major(), int every = 0, const Bytes& frame = {}, bool damagedSyncs = false) {
    std::vector<Bytes> units;
    for (int i = 0; i < n; ++i) units.push_back(i % 16 == 0 ? sync : plain());
    std::vector<Bytes*> all;
    for (Bytes& u : units) all.push_back(&u);
    stampTiming(all);
    std::vector<Bytes> parts;
    for (int i = 0; i < n; ++i) {
        if (damagedSyncs && i % 16 == 0) units[size_t(i)][7] ^= 0x10;
        parts.push_back(units[size_t(i)]);
        if (every > 0 && i % every == every - 1) parts.push_back(frame);
    }
    return concat(parts);
}

}  // namespace

TEST(SplittingProbe, ClassifiesTheFirstUnits) {
    Bytes damagedFirst = chain(40, major(), 10, ac3());
    damagedFirst[7] ^= 0x01;  // F8726FBA becomes F8726FBB: its checksum fails
    Bytes cutFirst = chain(40, major(), 10, ac3());
    cutFirst.erase(cutFirst.begin() + 5);
    struct Case {
        const char* what;
        Bytes file;
        ProbeKind expected;
    } cases[] = {
        {"TrueHD", chain(16), ProbeTrueHD},
        {"a chain too short to be a track", chain(15), ProbeUnknown},
        {"TrueHD with core", concat({ac3(), chain(30, major(), 10, ac3())}), ProbeTrueHDCore},
        {"extension flag and value", chain(20, major(64, true, 5)), ProbeTrueHDAtoms},
        {"extension flag without value", chain(20, major(64, true, 0)), ProbeTrueHD},
        {"extension value without flag", chain(20, major(64, false, 9)), ProbeTrueHD},
        {"extension and core", chain(20, major(64, true, 1), 5, ac3(1, 37)), ProbeTrueHDAtomsCore},
        {"AC-3 only", concat({ac3(), ac3(), ac3()}), ProbeAc3},
        {"AC-3 at 32 kHz", concat({ac3(2, 0), ac3(2, 0)}), ProbeAc3},
        {"MLP", chain(20, mlp()), ProbeMlp},
        {"MLP with AC-3", chain(40, mlp(), 10, ac3()), ProbeMlpCore},
        {"no sync at all", repeated(plain(), 40), ProbeUnknown},
        // A core has a frame every 38.4 units: the first may come well after the first major sync.
        {"AC-3 38 units after the major sync", chain(40, major(), 38, ac3()), ProbeTrueHDCore},
        // Cut between two major syncs: the walk goes on to the first.
        {"TrueHD cut before a major sync", concat({repeated(plain(), 12), chain(20)}), ProbeTrueHD},
        {"MLP cut before a major sync", concat({repeated(plain(), 5), chain(20, mlp())}), ProbeMlp},
        {"AC-3 frames before the first major sync", concat({ac3(), plain(), plain(), ac3(), chain(20, major(), 10, ac3())}),
         ProbeTrueHDCore},
        {"cut inside a unit", concat({Bytes{0x12, 0x34, 0x56}, chain(20)}), ProbeTrueHD},
        // A damaged first unit: the stream is taken up at its next major sync.
        {"first major sync damaged", damagedFirst, ProbeTrueHDCore},
        {"a byte missing in the first major sync", cutFirst, ProbeTrueHDCore},
        {"a major-sync word that leads nowhere before the stream",
         concat({Bytes{0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xF8, 0x72, 0x6F, 0xBA, 0x00}, chain(20, major(), 10, ac3())}),
         ProbeTrueHDCore},
        {"damaged first AC-3 frame", concat({ac3Frame(3, 10, 400), chain(20, major(), 10, ac3())}), ProbeTrueHDCore},
        // One TrueHD unit among AC-3 frames is no track: the file is AC-3.
        {"a stray TrueHD unit in AC-3", concat({ac3(), ac3(), chain(1), ac3(), ac3(), ac3()}), ProbeAc3},
        // Interleaved, but no major sync checks out: the split pass says there is no TrueHD.
        {"every major sync damaged", chain(48, major(), 10, ac3(), true), ProbeTrueHDCore},
        {"first major sync past the data read", concat({repeated(plain(8190), 47), chain(20)}), ProbeUnknown},
        {"a major sync word by chance in AC-3 frames", concat({ac3HoldingASyncWord(), ac3(), ac3()}), ProbeAc3},
        {"zero-length units", Bytes(64, 0), ProbeUnknown},
        {"header cut off", concat({chain(20), Bytes{0x80, 0x10, 0, 0, 0}}), ProbeTrueHD},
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

TEST(BitReader, StopsAtTheEndOfItsRange) {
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
}
