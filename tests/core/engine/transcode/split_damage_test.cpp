// A TrueHD+AC-3 stream damaged in its middle: the run succeeds with the
// intact stream's audio, as FFmpeg decodes it, less one gap per damaged
// place (from the unit the damage begins in up to the next major sync after
// it), and says each gap. The split command keeps the same TrueHD units.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/common/StreamDescription.h"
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
        writeFile(dir_->file("intact.thd"), keptTrueHd({}));
        reference_ = new Decoded(decodeAudio(dir_->file("intact.thd"), {"-f", "truehd"}));
    }
    static void TearDownTestSuite() {
        delete reference_;
        delete units_;
        delete dir_;
    }
    static std::string intact() { return dir_->file("intact.thd+ac3"); }

    // Index of the unit of kind `ac3` (a major sync's when sync), the n-th
    // of them from `part` of the way into the stream.
    static size_t unitAt(double part, bool ac3, bool sync = false) {
        for (size_t i = size_t(part * double(units_->size())); i < units_->size(); ++i) {
            const Unit& u = (*units_)[i];
            if (u.ac3 == ac3 && (!sync || u.sync) && (ac3 || sync || !u.sync)) return i;
        }
        return units_->size();
    }
    static size_t middleOf(size_t unit) { return (*units_)[unit].start + (*units_)[unit].bytes.size() / 2; }

    // The TrueHD units, by their index among the TrueHD units, that a damage
    // costs: from the one whose end is past its start to the last before the
    // first major sync that begins after it.
    static std::pair<size_t, size_t> lostUnits(const Damage& d) {
        size_t index = 0, first = SIZE_MAX, last = SIZE_MAX;
        for (const Unit& u : *units_) {
            if (u.ac3) continue;
            if (first == SIZE_MAX && u.end() > d.at) first = index;
            if (last == SIZE_MAX && u.sync && u.start >= d.at + d.removed) last = index;
            ++index;
        }
        return {first, last == SIZE_MAX ? index : last};
    }
    static Bytes keptTrueHd(const std::vector<Damage>& damage) {
        Bytes kept;
        size_t index = 0;
        for (const Unit& u : *units_) {
            if (u.ac3) continue;
            bool lost = false;
            for (const Damage& d : damage) {
                const auto range = lostUnits(d);
                lost = lost || (index >= range.first && index < range.second);
            }
            if (!lost) kept.insert(kept.end(), u.bytes.begin(), u.bytes.end());
            ++index;
        }
        return kept;
    }
    static Bytes damaged(const std::vector<Damage>& damage) {
        Bytes bytes = readFile(intact());
        for (auto d = damage.rbegin(); d != damage.rend(); ++d) {  // from the last, so that offsets hold
            bytes.erase(bytes.begin() + long(d->at), bytes.begin() + long(d->at + d->removed));
            bytes.insert(bytes.begin() + long(d->at), d->inserted.begin(), d->inserted.end());
        }
        return bytes;
    }

    static TempDir* dir_;
    static std::vector<Unit>* units_;
    static Decoded* reference_;
};
TempDir* SplitDamage::dir_;
std::vector<Unit>* SplitDamage::units_;
Decoded* SplitDamage::reference_;

}  // namespace

TEST_F(SplitDamage, EachDamagedPlaceIsOneGapUpToTheNextMajorSync) {
    size_t trueHdUnits = 0;
    for (const Unit& u : *units_) trueHdUnits += u.ac3 ? 0 : 1;
    ASSERT_GT(trueHdUnits, 1000u);
    ASSERT_EQ(reference_->frames(), int64_t(trueHdUnits) * kUnitSamples);
    const size_t unitForUnit = unitAt(0.45, false), unitForUnits = unitAt(0.55, false);
    size_t severalBytes = 0;
    for (size_t i = unitForUnits; i < unitForUnits + 5; ++i) severalBytes += (*units_)[i].bytes.size();
    std::mt19937 random(30);
    Bytes noise(20000);
    for (uint8_t& b : noise) b = uint8_t(random());
    const Damage fewBytes{middleOf(unitAt(0.3, false)), 3, {}};
    const Damage inFrame{middleOf(unitAt(0.65, true)), 100, {}};
    struct Case {
        const char* what;
        std::vector<Damage> damage;
    } cases[] = {
        {"a few bytes", {fewBytes}},
        {"a unit's length", {{middleOf(unitForUnit), (*units_)[unitForUnit].bytes.size(), {}}}},
        {"several units' length", {{middleOf(unitForUnits), severalBytes, {}}}},
        {"inside an AC-3 frame", {inFrame}},
        {"inside a major sync", {{(*units_)[unitAt(0.75, false, true)].start + 12, 10, {}}}},
        {"random bytes", {{middleOf(unitAt(0.5, false)), 0, noise}}},
        {"two places", {fewBytes, inFrame}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir_->file("damaged.thd+ac3"), out = dir_->file("damaged.wav");
        writeFile(in, damaged(c.damage));
        const TranscodeRun run = transcode({}, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;

        // The intact stream's samples less each gap; a line for each, in
        // the damaged file's bytes and the output's time.
        std::vector<int32_t> expected;
        const int channels = reference_->channels;
        size_t keptUnits = 0, shift = 0;
        size_t from = 0;
        for (const Damage& d : c.damage) {
            const auto lost = lostUnits(d);
            expected.insert(expected.end(), reference_->samples.begin() + long(from * kUnitSamples * channels),
                            reference_->samples.begin() + long(lost.first * kUnitSamples * channels));
            keptUnits += lost.first - from;
            from = lost.second;
            size_t begins = 0, resumes = 0, index = 0;
            for (const Unit& u : *units_) {
                if (u.start <= d.at && d.at < u.end()) begins = u.start;
                if (!u.ac3 && index++ == lost.second) resumes = u.start;
            }
            const size_t shifted = resumes - d.removed + d.inserted.size();
            const std::string line = "Damaged bytes " + std::to_string(begins + shift) + "-" +
                                     std::to_string(shifted + shift - 1) + " of the input: left out; the audio resumes at " +
                                     timeTextOf(int64_t(keptUnits) * kUnitSamples * 1000000 / kRate);
            EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
            shift += d.inserted.size() - d.removed;
        }
        expected.insert(expected.end(), reference_->samples.begin() + long(from * kUnitSamples * channels),
                        reference_->samples.end());
        const Decoded written = decodeAudio(out);
        EXPECT_EQ(written.channels, channels);
        EXPECT_EQ(written.frames(), int64_t(expected.size()) / channels);
        EXPECT_TRUE(written.samples == expected);
        EXPECT_EQ(run.errors.find("/proc/self/fd"), std::string::npos) << run.errors;

        const std::string split = dir_->file("damaged.thd");
        const CommandResult r = runCommand({driverPath(), "split", in, split});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_TRUE(readFile(split) == keptTrueHd(c.damage));
    }
}

TEST_F(SplitDamage, NoChainOfTrueHdUnitsFails) {
    std::mt19937 random(33);
    Bytes noise(20000);
    for (uint8_t& b : noise) b = uint8_t(random());
    Bytes ac3Only;
    for (const Unit& u : *units_)
        if (u.ac3) ac3Only.insert(ac3Only.end(), u.bytes.begin(), u.bytes.end());
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {{"random bytes", noise}, {"empty", {}}, {"AC-3 only", ac3Only}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir_->file("none.thd+ac3"), out = dir_->file("none.thd");
        writeFile(in, c.bytes);
        const CommandResult r = runCommand({driverPath(), "split", in, out});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.errors.find("No TrueHD audio in the input"), std::string::npos) << r.errors;
        EXPECT_FALSE(pathExists(out));
    }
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
