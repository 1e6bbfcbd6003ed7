// Raw TrueHD, MLP and TrueHD+AC-3 streams as they come: cut anywhere, or
// damaged at their start or later. Each converts to what FFmpeg decodes of
// the TrueHD/MLP bytes the run keeps, and says what it left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/RawStreams.h"
#include "support/TestFiles.h"

namespace {

bool isAc3Frame(const Bytes& unit) { return unit[0] == 0x0B && unit[1] == 0x77; }

// Units [from, to) back to back; with trueHdOnly, the AC-3 frames left out.
Bytes joined(const std::vector<Bytes>& units, size_t from, size_t to, bool trueHdOnly = false) {
    Bytes all;
    for (size_t i = from; i < to && i < units.size(); ++i)
        if (!trueHdOnly || !isAc3Frame(units[i])) all.insert(all.end(), units[i].begin(), units[i].end());
    return all;
}

size_t nthAc3Frame(const std::vector<Bytes>& units, int n) {
    for (size_t i = 0; i < units.size(); ++i)
        if (isAc3Frame(units[i]) && n-- == 0) return i;
    return units.size();
}

bool hasMajorSync(const Bytes& unit) {
    return unit.size() >= 8 && unit[4] == 0xF8 && unit[5] == 0x72 && unit[6] == 0x6F && unit[7] == 0xBA;
}

size_t majorSyncFrom(const std::vector<Bytes>& units, size_t from) {
    while (from < units.size() && !hasMajorSync(units[from])) ++from;
    return from;
}

std::string leftOutLine(size_t bytes) {
    return "The input begins with " + std::to_string(bytes) + " bytes before its first whole unit: they are left out";
}

struct Case {
    const char* what;
    std::string input;      // file name
    Bytes bytes;
    std::string reference;  // file name of the TrueHD/MLP bytes FFmpeg decodes
    Bytes referenceBytes;
    std::string said;       // a line the run logs
    bool split = false;     // the split command keeps exactly the reference's bytes
};

}  // namespace

TEST(RawStreamCuts, ConvertAsFfmpegDecodesThemOrFailNamingTheDamage) {
    TempDir dir;
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 2.0);
    const std::string mlpPath = dir.file("core.mlp");
    ASSERT_TRUE(ffmpegMake({"-i", streams.sourceWav, "-c:a", "mlp", "-strict", "-2", "-f", "mlp", mlpPath}));
    const std::vector<Bytes> thd = rawStreamUnits(readFile(streams.trueHd));
    const std::vector<Bytes> mlp = rawStreamUnits(readFile(mlpPath));
    const std::vector<Bytes> core = rawStreamUnits(interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    const size_t all = core.size();
    ASSERT_EQ(nthAc3Frame(core, 0), 0u);

    Bytes midUnit = joined(thd, 5, all);
    midUnit.erase(midUnit.begin(), midUnit.begin() + 7);
    // Units without a major sync, more of them than the probe reads, before the stream.
    const Bytes lateSync = concat({concat(std::vector<Bytes>(48, trueHdUnit(8190))), joined(thd, 0, all)});
    const Bytes full = joined(core, 0, all);
    const Bytes cutLast(full.begin(), full.end() - 20);
    Bytes thdCutLast = joined(thd, 0, all);
    thdCutLast.resize(thdCutLast.size() - 20);
    const size_t secondFrame = nthAc3Frame(core, 1), thirdFrame = nthAc3Frame(core, 2);
    const size_t firstSync = majorSyncFrom(core, 0);
    const size_t laterUnit = majorSyncFrom(core, thirdFrame) + 3;
    ASSERT_FALSE(isAc3Frame(core[laterUnit]));
    ASSERT_FALSE(hasMajorSync(core[laterUnit]));
    // A fragment whose major-sync word leads nowhere (its unit's length is 0).
    const Bytes deadEnd = {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xF8, 0x72, 0x6F, 0xBA, 0x00};

    // The core from `into` bytes into unit `unit` on, after `prefix`: the
    // TrueHD from the first major sync after the cut is what it holds.
    std::vector<Case> cases;
    const auto cutCore = [&](const char* what, const std::string& name, size_t unit, size_t into,
                             const Bytes& prefix = {}) {
        const Bytes tail(core[unit].begin() + long(into), core[unit].end());
        const Bytes bytes = concat({prefix, tail, joined(core, unit + 1, all)});
        const size_t sync = majorSyncFrom(core, into ? unit + 1 : unit);
        // Whole AC-3 frames before the first major sync are frames, not bytes left out.
        size_t frames = unit;
        while (!into && prefix.empty() && frames < sync && isAc3Frame(core[frames])) ++frames;
        const size_t leftOut = frames == sync ? 0 : bytes.size() - joined(core, sync, all).size();
        cases.push_back({what, name + ".thd+ac3", bytes, name + "-ref.thd", joined(core, sync, all, true),
                         leftOut ? leftOutLine(leftOut) : "", true});
    };
    cases.push_back({"TrueHD cut between major syncs", "cut.thd", joined(thd, 5, all), "cut.thd", {}, ""});
    cases.push_back({"TrueHD cut inside a unit", "mid.thd", midUnit, "mid.thd", {}, ""});
    cases.push_back({"MLP cut between major syncs", "cut.mlp", joined(mlp, 5, all), "cut.mlp", {}, ""});
    cases.push_back({"first major sync past the probe's read", "late.thd", lateSync, "late.thd", {}, ""});
    // Split as TrueHD with a core is.
    cases.push_back({"MLP with AC-3 frames", "film-core.mlp", interleaveCore(readFile(mlpPath), readFile(streams.ac3)),
                     "core-ref.mlp", readFile(mlpPath), "", true});
    cutCore("core from its first byte", "whole", 0, 0);
    cutCore("core beginning with an AC-3 frame", "frame", secondFrame, 0);
    cutCore("core whose first frame comes long after the first major sync", "units", 3, 0);
    cutCore("core cut inside an AC-3 frame", "in-frame", thirdFrame, 1000);
    cutCore("core cut inside a TrueHD unit", "in-unit", laterUnit, 7);
    cutCore("core cut inside its first major-sync unit", "in-sync", firstSync, 10);
    cutCore("core cut after a fragment whose major-sync word leads nowhere", "dead-end", thirdFrame, 0, deadEnd);
    {
        Bytes damaged = full;
        damaged[4] |= 0xC0;  // the reserved sample-rate code
        cases.push_back({"core whose first AC-3 frame is damaged", "damaged.thd+ac3", damaged, "damaged-ref.thd",
                         joined(core, firstSync, all, true), leftOutLine(core[0].size()), true});
    }
    cases.push_back({"core cut inside its last unit", "cut.thd+ac3", cutLast, "cut-ref.thd", thdCutLast,
                     "The input ends inside the unit at byte " + std::to_string(full.size() - core.back().size()) +
                         ": that unit is left out"});
    {
        // Damage after the first whole unit: an AC-3 frame whose size code
        // is damaged is left out, and the TrueHD after it goes on whole.
        const size_t frame = nthAc3Frame(core, 10);
        Bytes bytes = concat({Bytes(core[thirdFrame].begin() + 1000, core[thirdFrame].end()),
                              joined(core, thirdFrame + 1, all)});
        const size_t at = bytes.size() - joined(core, frame, all).size();
        const size_t end = bytes.size() - joined(core, frame + 1, all).size();
        bytes[at + 4] |= 0xC0;
        const size_t sync = majorSyncFrom(core, thirdFrame + 1);
        cases.push_back({"core cut inside an AC-3 frame and damaged later", "later.thd+ac3", bytes, "later-ref.thd",
                         joined(core, sync, all, true),
                         "Damaged bytes " + std::to_string(at) + "-" + std::to_string(end - 1) +
                             " of the input: left out; the TrueHD is whole",
                         true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file(c.input), c.bytes);
        if (!c.referenceBytes.empty()) writeFile(dir.file(c.reference), c.referenceBytes);
        const std::string out = dir.file(c.input + ".wav");
        const TranscodeRun run = transcode({}, dir.file(c.input), out);
        if (!c.said.empty()) EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        if (c.said.empty()) EXPECT_EQ(run.errors.find("bytes before its first whole unit"), std::string::npos);
        if (c.split) {
            const CommandResult split = runCommand({driverPath(), "split", dir.file(c.input), dir.file(c.input + ".thd")});
            EXPECT_EQ(split.exitCode, 0) << split.errors;
            EXPECT_TRUE(readFile(dir.file(c.input + ".thd")) == c.referenceBytes);
        }
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        if (run.exitCode != 0) continue;
        const Decoded expected = decodeAudio(dir.file(c.reference)), written = decodeAudio(out);
        EXPECT_GT(expected.frames(), 0);
        EXPECT_EQ(written.channels, expected.channels);
        EXPECT_EQ(written.frames(), expected.frames());
        EXPECT_TRUE(written.samples == expected.samples);
    }
}
