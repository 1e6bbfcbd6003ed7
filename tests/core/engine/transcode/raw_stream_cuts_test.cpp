// Raw TrueHD, MLP and TrueHD+AC-3 streams as they come: cut anywhere, or
// damaged at their start. Each converts to what FFmpeg decodes of the same
// TrueHD/MLP bytes, or fails saying where the damage is.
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

struct Case {
    const char* what;
    std::string input;      // file name
    Bytes bytes;
    std::string reference;  // file name of the TrueHD/MLP bytes FFmpeg decodes; empty: the run fails
    Bytes referenceBytes;
    std::string said;       // a line the run writes (the failure's, or the log's)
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
    // From the second AC-3 frame of the core on: frame, units, then the next major sync.
    const size_t secondFrame = nthAc3Frame(core, 1);
    const Bytes full = joined(core, 0, all);
    const Bytes cutLast(full.begin(), full.end() - 20);
    Bytes thdCutLast = joined(thd, 0, all);
    thdCutLast.resize(thdCutLast.size() - 20);
    Bytes damagedFirst = full;
    damagedFirst[4] |= 0xC0;  // the reserved sample-rate code

    const Case cases[] = {
        {"TrueHD cut between major syncs", "cut.thd", joined(thd, 5, all), "cut.thd", {}, ""},
        {"TrueHD cut inside a unit", "mid.thd", midUnit, "mid.thd", {}, ""},
        {"MLP cut between major syncs", "cut.mlp", joined(mlp, 5, all), "cut.mlp", {}, ""},
        {"first major sync past the probe's read", "late.thd", lateSync, "late.thd", {}, ""},
        {"core beginning with an AC-3 frame", "frame.thd+ac3", joined(core, secondFrame, all), "frame-ref.thd",
         joined(core, secondFrame, all, true), ""},
        {"core whose first frame comes long after the first major sync", "units.thd+ac3", joined(core, 3, all),
         "units-ref.thd", joined(core, 3, all, true), ""},
        {"core cut inside its last unit", "cut.thd+ac3", cutLast, "cut-ref.thd", thdCutLast,
         "The input ends inside the unit at byte " + std::to_string(full.size() - core.back().size()) +
             ": that unit is left out"},
        {"core whose first AC-3 frame is damaged", "damaged.thd+ac3", damagedFirst, "", {},
         "Damaged unit at byte 0 of the input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file(c.input), c.bytes);
        if (!c.referenceBytes.empty()) writeFile(dir.file(c.reference), c.referenceBytes);
        const std::string out = dir.file(c.input + ".wav");
        const TranscodeRun run = transcode({}, dir.file(c.input), out);
        if (!c.said.empty()) EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        if (c.reference.empty()) {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_FALSE(pathExists(out));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded expected = decodeAudio(dir.file(c.reference)), written = decodeAudio(out);
        ASSERT_GT(expected.frames(), 0);
        EXPECT_EQ(written.channels, expected.channels);
        EXPECT_EQ(written.frames(), expected.frames());
        EXPECT_TRUE(written.samples == expected.samples);
    }
}
