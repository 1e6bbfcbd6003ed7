// A TrueHD+AC-3 stream damaged in many ways: the run succeeds with the
// intact stream's audio, as FFmpeg decodes it, less exactly the TrueHD units
// that cannot be kept, and says each place in a line: which bytes, and what
// audio of the input they cost. The split command keeps the same units.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/rawstream/ProbeKind.h"
#include "engine/rawstream/RawStreamProbe.h"
#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/RawStreams.h"
#include "support/TestFiles.h"

namespace {

constexpr int kUnitSamples = 40;  // of a 48 kHz TrueHD unit
constexpr int kRate = 48000;

struct Unit {
    size_t start = 0;
    Bytes bytes;
    bool ac3 = false, sync = false;
    size_t end() const { return start + bytes.size(); }
};

// Bytes removed at `at` of the intact stream and `inserted` put there.
struct Damage {
    size_t at = 0, removed = 0;
    Bytes inserted;
};

class SplitDamage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        std::vector<std::string> rows;
        for (int i = 0; i < 6; ++i) {
            rows.push_back(dir_->file("row" + std::to_string(i) + ".wav"));
            ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i",
                                    "anoisesrc=d=1.5:c=white:r=48000:a=0.3:seed=" + std::to_string(i + 1), "-c:a",
                                    "pcm_s16le", rows.back()}));
        }
        std::vector<std::string> encode = {driverPath(), "thdenc", "--core", intact()};
        encode.insert(encode.end(), rows.begin(), rows.end());
        const CommandResult made = runCommand(encode);
        ASSERT_EQ(made.exitCode, 0) << made.errors;
        units_ = new std::vector<Unit>;
        size_t at = 0;
        for (Bytes& bytes : rawStreamUnits(readFile(intact()))) {
            Unit u;
            u.start = at;
            u.ac3 = bytes[0] == 0x0B && bytes[1] == 0x77;
            u.sync = !u.ac3 && bytes[4] == 0xF8 && bytes[5] == 0x72 && bytes[6] == 0x6F && bytes[7] == 0xBA;
            u.bytes = std::move(bytes);
            at = u.end();
            units_->push_back(std::move(u));
        }
        writeFile(dir_->file("intact.thd"), keptTrueHd({{0, trueHdCount()}}));
        reference_ = new Decoded(decodeAudio(dir_->file("intact.thd"), {"-f", "truehd"}));
    }
    static void TearDownTestSuite() {
        delete reference_;
        delete units_;
        delete dir_;
    }
    static std::string intact() { return dir_->file("intact.thd+ac3"); }

    // The TrueHD units, by their index among the TrueHD units.
    static const Unit& thd(size_t index) {
        for (const Unit& u : *units_)
            if (!u.ac3 && index-- == 0) return u;
        return units_->back();
    }
    static size_t trueHdCount() {
        size_t n = 0;
        for (const Unit& u : *units_) n += u.ac3 ? 0 : 1;
        return n;
    }
    // The first TrueHD unit from `part` of the way on that has no major sync
    // and a TrueHD unit right after it.
    static size_t plainAt(double part) {
        size_t i = size_t(part * double(trueHdCount()));
        while (thd(i).sync || followedByFrame(thd(i))) ++i;
        return i;
    }
    static bool followedByFrame(const Unit& unit) {
        for (const Unit& u : *units_)
            if (u.start == unit.end()) return u.ac3;
        return false;
    }
    static size_t nextSync(size_t index) {
        do ++index;
        while (index < trueHdCount() && !thd(index).sync);
        return index;
    }
    // The n-th AC-3 frame from `part` of the way on.
    static const Unit& frameAt(double part) {
        for (size_t i = size_t(part * double(units_->size())); i < units_->size(); ++i)
            if ((*units_)[i].ac3) return (*units_)[i];
        return units_->back();
    }
    static Bytes damaged(const std::vector<Damage>& damage) {
        Bytes bytes = readFile(intact());
        for (auto d = damage.rbegin(); d != damage.rend(); ++d) {  // from the last, so that offsets hold
            bytes.erase(bytes.begin() + long(d->at), bytes.begin() + long(d->at + d->removed));
            bytes.insert(bytes.begin() + long(d->at), d->inserted.begin(), d->inserted.end());
        }
        return bytes;
    }
    // TrueHD units [from, to) of the intact stream, by index.
    static Bytes keptTrueHd(const std::vector<std::pair<size_t, size_t>>& slices) {
        Bytes kept;
        for (const auto& s : slices)
            for (size_t i = s.first; i < s.second; ++i) kept.insert(kept.end(), thd(i).bytes.begin(), thd(i).bytes.end());
        return kept;
    }

    static TempDir* dir_;
    static std::vector<Unit>* units_;
    static Decoded* reference_;
};
TempDir* SplitDamage::dir_;
std::vector<Unit>* SplitDamage::units_;
Decoded* SplitDamage::reference_;

}  // namespace

TEST_F(SplitDamage, KeepsEveryWholeUnitAndSaysEachLoss) {
    const size_t count = trueHdCount();
    ASSERT_GT(count, 1000u);
    ASSERT_EQ(reference_->frames(), int64_t(count) * kUnitSamples);
    // "00:00:00.0325": the input time of TrueHD unit i, to a tenth of a millisecond.
    const auto timeOf = [](size_t unit) {
        const size_t tenths = unit * kUnitSamples * 10000 / kRate;
        char text[32];
        std::snprintf(text, sizeof text, "00:00:%02zu.%04zu", tenths / 10000, tenths % 10000);
        return std::string(text);
    };
    const auto lengthOf = [](size_t units) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f ms", double(units * kUnitSamples) * 1000 / kRate);
        return std::string(text);
    };
    const auto bytes = [](size_t from, size_t to) {
        return "Damaged bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + " of the input: ";
    };
    // Units [from, to) lost to damage from byte `at` up to where unit `to` now begins.
    const auto lost = [&](size_t at, size_t from, size_t to, long shift) {
        return bytes(at, size_t(long(thd(to).start) + shift)) + "left out; " + lengthOf(to - from) + " of audio from " +
               timeOf(from) + " of the input are missing";
    };

    const size_t u = plainAt(0.3), uEnd = nextSync(u);
    const size_t v = plainAt(0.6), vEnd = nextSync(v);
    const size_t m = nextSync(plainAt(0.75)), mEnd = nextSync(m);
    const size_t w = plainAt(0.45);
    const size_t beforeSync = nextSync(plainAt(0.5)) - 1;
    ASSERT_FALSE(thd(beforeSync).sync);
    const Unit& frame = frameAt(0.65);
    const Unit& frame2 = frameAt(0.8);
    std::mt19937 random(30);
    Bytes noise(20000);
    for (uint8_t& b : noise) b = uint8_t(random());
    Bytes repeat;  // units w-3..w again after w
    for (size_t i = w - 3; i <= w; ++i) repeat.insert(repeat.end(), thd(i).bytes.begin(), thd(i).bytes.end());
    const size_t secondSync = nextSync(0);
    const auto flip = [](size_t at, uint8_t bit) {
        return Damage{at, 1, {uint8_t(readFile(intact())[at] ^ bit)}};
    };

    struct Case {
        const char* what;
        std::vector<Damage> damage;
        std::vector<std::pair<size_t, size_t>> kept;  // TrueHD units of the intact stream
        std::vector<std::string> lines;
    } cases[] = {
        {"3 bytes out of a unit's body", {{thd(u).start + 50, 3, {}}}, {{0, u}, {uEnd, count}},
         {lost(thd(u).start, u, uEnd, -3)}},
        {"a unit's length out of two units", {{thd(v).start + 40, thd(v).bytes.size(), {}}}, {{0, v}, {vEnd, count}},
         {lost(thd(v).start, v, vEnd, -long(thd(v).bytes.size()))}},
        // The unit before the damaged header is whole, and kept.
        {"a bit of a unit's timing", {flip(thd(u).start + 3, 0x01)}, {{0, u}, {uEnd, count}},
         {lost(thd(u).start, u, uEnd, 0)}},
        {"10 bytes inside a major sync", {{thd(m).start + 12, 10, {}}}, {{0, m}, {mEnd, count}},
         {lost(thd(m).start, m, mEnd, -10)}},
        {"a whole unit missing", {{thd(u).start, thd(u).bytes.size(), {}}}, {{0, u}, {uEnd, count}},
         {lost(thd(u).start, u, uEnd, -long(thd(u).bytes.size()))}},
        // A decoder starts again at a major sync: only the missing unit is lost.
        {"the unit before a major sync missing", {{thd(beforeSync).start, thd(beforeSync).bytes.size(), {}}},
         {{0, beforeSync}, {beforeSync + 1, count}},
         {"Units are missing before byte " + std::to_string(thd(beforeSync).start) + " of the input: " + lengthOf(1) +
          " of audio from " + timeOf(beforeSync) + " of the input are missing"}},
        {"four units repeated", {{thd(w).end(), 0, repeat}}, {{0, count}},
         {bytes(thd(w).end(), thd(w).end() + repeat.size()) + "left out; they repeat " + lengthOf(4) + " of audio from " +
          timeOf(w - 3) + " of the input"}},
        // AC-3 bytes only: the TrueHD loses nothing.
        {"an AC-3 frame's body", {flip(frame.start + 1000, 0x10)}, {{0, count}},
         {bytes(frame.start, frame.end()) + "an AC-3 frame at byte " + std::to_string(frame.start) +
          " is damaged and left out; the TrueHD is whole"}},
        {"an AC-3 frame's sync word", {flip(frame.start + 1, 0x01)}, {{0, count}},
         {bytes(frame.start, frame.end()) + "left out; the TrueHD is whole"}},
        {"random bytes between units", {{thd(w).start, 0, noise}}, {{0, count}},
         {bytes(thd(w).start, thd(w).start + noise.size()) + "left out; the TrueHD is whole"}},
        // A damaged first unit: the stream is taken up at its next major sync.
        {"the first major sync's word", {flip(thd(0).start + 7, 0x01)}, {{secondSync, count}},
         {"The input begins with " + std::to_string(thd(secondSync).start) +
          " bytes before its first whole unit: they are left out"}},
        {"two places", {{thd(u).start + 50, 3, {}}, flip(frame2.start + 1000, 0x10)}, {{0, u}, {uEnd, count}},
         {lost(thd(u).start, u, uEnd, -3), bytes(frame2.start - 3, frame2.end() - 3) + "an AC-3 frame at byte " +
                                               std::to_string(frame2.start - 3) +
                                               " is damaged and left out; the TrueHD is whole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir_->file("damaged.thd+ac3"), out = dir_->file("damaged.wav");
        writeFile(in, damaged(c.damage));
        const TranscodeRun run = transcode({}, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        for (const std::string& line : c.lines) EXPECT_NE(run.errors.find(line + "\n"), std::string::npos) << line << "\n" << run.errors;
        EXPECT_EQ(run.errors.find("Skipped"), std::string::npos) << run.errors;

        const int channels = reference_->channels;
        std::vector<int32_t> expected;
        for (const auto& s : c.kept)
            expected.insert(expected.end(), reference_->samples.begin() + long(s.first * kUnitSamples * channels),
                            reference_->samples.begin() + long(s.second * kUnitSamples * channels));
        const Decoded written = decodeAudio(out);
        EXPECT_EQ(written.channels, channels);
        EXPECT_EQ(written.frames(), int64_t(expected.size()) / channels);
        EXPECT_TRUE(written.samples == expected);
        EXPECT_EQ(run.errors.find("/proc/self/fd"), std::string::npos) << run.errors;

        const std::string split = dir_->file("damaged.thd");
        const CommandResult r = runCommand({driverPath(), "split", in, split});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_TRUE(readFile(split) == keptTrueHd(c.kept));
    }
}

TEST_F(SplitDamage, NoChainOfTrueHdUnitsFails) {
    std::mt19937 random(33);
    Bytes noise(20000);
    for (uint8_t& b : noise) b = uint8_t(random());
    Bytes ac3Only, noSync;
    for (const Unit& u : *units_) {
        if (u.ac3) ac3Only.insert(ac3Only.end(), u.bytes.begin(), u.bytes.end());
        noSync.insert(noSync.end(), u.bytes.begin(), u.bytes.end());
        if (u.sync) noSync[u.start + 7] ^= 0x01;
    }
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {{"random bytes", noise}, {"empty", {}}, {"AC-3 only", ac3Only}, {"every major sync damaged", noSync}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir_->file("none.thd+ac3"), out = dir_->file("none.thd");
        writeFile(in, c.bytes);
        const CommandResult r = runCommand({driverPath(), "split", in, out});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.errors.find("No TrueHD audio in the input"), std::string::npos) << r.errors;
        EXPECT_FALSE(pathExists(out));
    }
    // The transcode says the same of the file whose major syncs are all damaged.
    const std::string in = dir_->file("nosync.thd+ac3");
    writeFile(in, noSync);
    const TranscodeRun run = transcode({}, in, dir_->file("nosync.wav"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("No TrueHD audio in the input: no chain of its units was found"), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("No audio stream"), std::string::npos) << run.errors;
}

// FFmpeg opens a raw stream by its content whatever its name: named .bin,
// the TrueHD+AC-3 file is split as it is under its own name.
TEST_F(SplitDamage, ARawStreamUnderAnotherNameIsSplit) {
    const std::string in = dir_->file("film.bin"), out = dir_->file("film.wav");
    writeFile(in, readFile(intact()));
    EXPECT_EQ(probeRawStream(in), ProbeTrueHDCore);
    // What FFmpeg opens with another demuxer is left to it.
    const std::string wav = dir_->file("row0.bin");
    writeFile(wav, readFile(dir_->file("row0.wav")));
    EXPECT_EQ(probeRawStream(wav), ProbeUnknown);
    const TranscodeRun run = transcode({}, in, out);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Skipped"), std::string::npos) << run.errors;
    const Decoded written = decodeAudio(out);
    EXPECT_EQ(written.frames(), reference_->frames());
    EXPECT_TRUE(written.samples == reference_->samples);
}
