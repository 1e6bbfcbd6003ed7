/*
 * Splits a file of interleaved TrueHD units and AC-3 frames into the TrueHD units alone, through
 * Splitting. Each test drives the splitter in the order create, openForSplit, split, close, then
 * reads outputPath and removes it. splitFile wraps that sequence. Damaged, cut, missing or
 * repeated units must be left out with one log line saying where, and each failure must raise
 * exactly one message box. The tests also check where the temporary output lives, how failed reads
 * and writes are handled, and how the splitter behaves on random garbage.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "engine/rawstream/Ac3FrameSize.h"
#include "engine/rawstream/Splitting.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/RawStreams.h"
#include "support/RecordingReporter.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"
#include "support/WavBuilder.h"

namespace {

// Holds what one split pass produced: whether it opened, whether split succeeded, the output
// bytes, and how far the reader got.
struct SplitResult {
    bool opened = false;
    bool ok = false;
    Bytes output;
    uint64_t readPosition = 0;
};

// granularity and writeBuffer set how large the read chunks and the output buffer are. Small
// values force frequent refills and flushes.
SplitResult splitFile(const std::string& path, uint32_t granularity = Splitting::kDefaultAllocationGranularity,
                      uint32_t writeBuffer = Splitting::kWriteBufferSize) {
    std::unique_ptr<Splitting> s(Splitting::create(granularity, writeBuffer));
    SplitResult r;
    // A failed open returns before split, so opened alone tells the caller nothing else was tried.
    r.opened = s->openForSplit(path) != nullptr;
    if (!r.opened) return r;
    r.ok = s->split();
    // The read position is taken before close, while the splitter still holds it.
    r.readPosition = s->readPosition.load();
    s->close();
    // The output is read only after close, and removed afterwards so no case leaves a file behind.
    r.output = readFile(s->outputPath());
    s->removeOutput();
    return r;
}

// The frame's length is set to what ac3FrameBytes gives for its codes, so its size checks pass.
Bytes ac3(unsigned fscod = 0, unsigned frmsizecod = 36) {
    return ac3Frame(fscod, frmsizecod, uint32_t(ac3FrameBytes(fscod, frmsizecod)));
}

Bytes decodeToPcm(const std::string& input, std::vector<std::string> format, const std::string& pcm) {
    // Options passed in format come before -i, so ffmpeg applies them to the input, for example
    // forcing the truehd demuxer. Output is always s16le.
    format.insert(format.end(), {"-i", input, "-f", "s16le", pcm});
    CommandResult r = runFfmpeg(format);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return readFile(pcm);
}

// Encoding with ffmpeg is slow, so it runs once for the suite. The interleaved file and the
// streams stay behind static pointers until TearDownTestSuite.
class SplitRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        streams_ = new EncodedStreams(encodeWithFfmpeg(dir_->path(), 2.0));
        writeFile(dir_->file("film.thd+ac3"), interleaveCore(readFile(streams_->trueHd), readFile(streams_->ac3)));
    }
    static void TearDownTestSuite() {
        delete streams_;
        delete dir_;
    }
    static TempDir* dir_;
    static EncodedStreams* streams_;
};
TempDir* SplitRoundTrip::dir_;
EncodedStreams* SplitRoundTrip::streams_;

}  // namespace

// At every buffer size, the output must be exactly the TrueHD stream and the reader must have
// reached the end of the input.
TEST_F(SplitRoundTrip, KeepsExactlyTheTrueHDUnits) {
    const std::string input = dir_->file("film.thd+ac3");
    const Bytes trueHd = readFile(streams_->trueHd);
    // The interleaved file must be well over 100000 bytes larger than the TrueHD alone, so the
    // AC-3 actually has to be removed.
    ASSERT_GT(readFile(input).size(), trueHd.size() + 100000);
    std::unique_ptr<Splitting> prober(Splitting::create());
    prober->openForProbe(input, 2);
    EXPECT_EQ(prober->probe(), ProbeTrueHDCore);

    struct Sizes {
        uint32_t granularity, writeBuffer;
    } sizes[] = {
        {Splitting::kDefaultAllocationGranularity, Splitting::kWriteBufferSize},
        {1, 4096},   // 16 KiB chunks: a refill every few dozen units, a flush every few units
        {1, 64},     // units larger than the write buffer go straight to the file
        {40, 100000},
    };
    for (const Sizes& s : sizes) {
        SplitResult r = splitFile(input, s.granularity, s.writeBuffer);
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.output == trueHd) << "granularity " << s.granularity << " buffer " << s.writeBuffer;
        EXPECT_EQ(r.readPosition, readFile(input).size());
    }
}

// Runs the driver program on the shared file: probe prints the kind, and split must give a stream
// ffmpeg decodes to the source's samples.
TEST_F(SplitRoundTrip, DriverOutputDecodesToTheSource) {
    const std::string out = dir_->file("driver.thd");
    CommandResult probe = runCommand({driverPath(), "probe", dir_->file("film.thd+ac3")});
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_EQ(probe.output, "kind=3\n");
    CommandResult split = runCommand({driverPath(), "split", dir_->file("film.thd+ac3"), out});
    ASSERT_EQ(split.exitCode, 0) << split.errors;
    const Bytes source = decodeToPcm(streams_->sourceWav, {}, dir_->file("source.pcm"));
    // The source must decode to 2 channels × 2 bytes × 96000 frames before it is used as the
    // reference.
    ASSERT_EQ(source.size(), 2u * 2 * 96000);
    EXPECT_TRUE(decodeToPcm(out, {"-f", "truehd"}, dir_->file("split.pcm")) == source);
    // A missing input must give a nonzero exit status.
    EXPECT_NE(runCommand({driverPath(), "split", dir_->file("nothing.thd"), out}).exitCode, 0);

    // Onto another file system: the file is made beside OUT.
    char shm[] = "/dev/shm/splitXXXXXX";
    // mkdtemp fills in the XXXXXX in place, so shm becomes the new folder's path.
    ASSERT_NE(mkdtemp(shm), nullptr);
    const std::string there = std::string(shm) + "/film.thd";
    const CommandResult across = runCommand({driverPath(), "split", dir_->file("film.thd+ac3"), there});
    EXPECT_EQ(across.exitCode, 0) << across.errors;
    EXPECT_TRUE(readFile(there) == readFile(out));
    // Only the output may remain there: no temporary file is left beside it.
    EXPECT_EQ(filesIn(shm), std::vector<std::string>{"film.thd"});
    std::remove(there.c_str());
    rmdir(shm);
}

TEST(SplitDamagedStream, LeavesOutWhatIsDamagedAndSaysWhere) {
    // Units of 40 samples at 48 kHz in step by their timing: a at 0, b at 40, c at 80, a2 at 120, b2 at 160.
    Bytes a = trueHdUnit(200, kTrueHDMajorSync), b = trueHdUnit(100), c = trueHdUnit(300);
    // a2 and b2 start as copies; stampTiming then gives them later times, so they are not repeats
    // of a and b.
    Bytes a2 = a, b2 = b;
    stampTiming({&a, &b, &c, &a2, &b2});
    const Bytes kept = concat({a, b, c});
    Bytes cutTail = concat({a, ac3(), b, c});
    // Cutting 120 bytes ends the input inside c.
    cutTail.resize(cutTail.size() - 120);
    Bytes cutFrame = concat({a, b, c, ac3()});
    cutFrame.resize(cutFrame.size() - 1);
    const Bytes zeroLength{0x80, 0x00, 0x12, 0x34, 0, 0, 0, 0};
    const Bytes withFrame = concat({a, b, ac3(), c});
    Bytes badCrc = ac3();
    // A bit flipped inside the frame breaks its CRC but leaves its length, so the next unit is
    // still found.
    badCrc[1000] ^= 0x10;
    Bytes badSync = a;  // in c's place, hit inside its major sync
    stampTiming({&badSync}, 80);
    // The flip hits the major sync, so the unit fails its checks and its 0.8 ms of audio go
    // missing.
    badSync[14] ^= 0x01;
    const size_t ab = a.size() + b.size();
    const std::string noTrueHd = "No TrueHD audio in the input: no chain of its units was found!";
    // The message gives an inclusive byte range, so the end printed is to - 1.
    const auto damaged = [](size_t from, size_t to, const std::string& after) {
        return "Damaged bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + " of the input: " + after;
    };
    struct Case {
        const char* what;
        Bytes input, expected;
        std::string line;  // the one line logged of what was left out; empty: none
        std::string box;   // the failure's; empty: the pass succeeds
    } cases[] = {
        {"complete", concat({a, ac3(), b, ac3(1, 5), c}), kept, "", ""},
        // Never completed with zeros: FFmpeg's decoder could not use it.
        {"cut within the last unit", cutTail, concat({a, b}),
         "The input ends inside the unit at byte " + std::to_string(a.size() + ac3().size() + b.size()) +
             ": that unit is left out",
         ""},
        {"cut within the last AC-3 frame", cutFrame, kept,
         "The input ends inside the unit at byte " + std::to_string(kept.size()) + ": that unit is left out", ""},
        {"5-byte fragment", concat({a, b, ac3(), c, Bytes{0x80, 0x20, 0, 0, 0}}), kept,
         "The input ends inside the unit at byte " + std::to_string(withFrame.size()) + ": that unit is left out", ""},
        {"AC-3 only", concat({ac3(), ac3(2, 37)}), {}, "", noTrueHd},
        {"empty", {}, {}, "", noTrueHd},
        {"garbage only", Bytes(5000, 0x47), {}, "", noTrueHd},
        // c is whole by its checks: the damage starts after it.
        {"zero-length unit", concat({a, b, c, zeroLength, a2, b2}), concat({a, b, c, a2, b2}),
         damaged(kept.size(), kept.size() + zeroLength.size(), "left out; the TrueHD is whole"), ""},
        {"fscod 3", concat({withFrame, ac3Frame(3, 4, 256), a2}), concat({a, b, c, a2}),
         damaged(withFrame.size(), withFrame.size() + 256, "left out; the TrueHD is whole"), ""},
        {"frmsizecod 38", concat({a, ac3Frame(0, 38, 256), b, c}), kept,
         damaged(a.size(), a.size() + 256, "left out; the TrueHD is whole"), ""},
        {"damage up to the end", concat({a, b, Bytes(300, 0x47)}), concat({a, b}),
         damaged(ab, ab + 300, "left out; the audio ends before them"), ""},
        // Its length leads on to a whole unit: the TrueHD needs no gap.
        {"AC-3 frame whose CRC fails", concat({a, b, badCrc, c}), kept,
         damaged(ab, ab + badCrc.size(), "an AC-3 frame at byte " + std::to_string(ab) +
                                             " is damaged and left out; the TrueHD is whole"),
         ""},
        {"damaged major sync", concat({a, b, badSync, a2, b2}), concat({a, b, a2, b2}),
         damaged(ab, ab + badSync.size(), "left out; 0.8 ms of audio from 00:00:00.0016 of the input are missing"), ""},
        // Whole units missing or repeated: their timing tells.
        {"a unit missing before a major sync", concat({a, b, a2, b2}), concat({a, b, a2, b2}),
         "Units are missing before byte " + std::to_string(ab) +
             " of the input: 0.8 ms of audio from 00:00:00.0016 of the input are missing",
         ""},
        {"a unit missing before another", concat({a, c, a2, b2}), concat({a, a2, b2}),
         damaged(a.size(), a.size() + c.size(), "left out; 1.7 ms of audio from 00:00:00.0008 of the input are missing"),
         ""},
        {"a unit repeated", concat({a, b, b, c}), kept,
         damaged(ab, ab + b.size(), "left out; they repeat 0.8 ms of audio from 00:00:00.0008 of the input"), ""},
    };
    TempDir dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        writeFile(dir.file("in.thd+ac3"), k.input);
        RecordingReporter recorder;
        StderrCapture log;
        // A granularity of 1 and a 256-byte write buffer make chunk refills and flushes happen
        // inside these small inputs.
        SplitResult r = splitFile(dir.file("in.thd+ac3"), 1, 256);
        ASSERT_TRUE(r.opened);
        // The pass must succeed exactly when no box is expected.
        EXPECT_EQ(r.ok, k.box.empty());
        EXPECT_TRUE(r.output == k.expected) << r.output.size() << " bytes";
        // Each known message kind must appear in the log only when the case's line starts with it,
        // so no case logs a kind it should not.
        for (const char* said : {"The input ends inside", "Damaged bytes", "The input begins with", "Units are missing"}) {
            const bool expected = k.line.rfind(said, 0) == 0;
            EXPECT_EQ(log.text().find(said) != std::string::npos, expected) << said << "\n" << log.text();
        }
        if (!k.line.empty()) EXPECT_NE(log.text().find(k.line + "\n"), std::string::npos) << log.text();
        const auto boxes = recorder.boxes();
        if (k.box.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, k.box);
        }
    }
}

// A unit cut off inside its substream directory where the input ends: the
// checks read no byte past it, whether the read chunk ends there or not.
TEST(SplitDamagedStream, AUnitCutInItsDirectoryAtTheEnd) {
    // The stream is 2 MiB whose last 8 bytes are the start of a unit cut inside its directory.
    // 2097152 − 8 = 2097144 is the byte the message names.
    TempDir dir;
    const Bytes stream = unitCutInItsDirectory(511);
    ASSERT_EQ(stream.size(), 2097152u);
    writeFile(dir.file("in.thd+ac3"), stream);
    // The chunk sizes are the whole file, 16384, and 4104 × 7 + 8 = 28736. Each puts the chunk
    // boundary at a different place relative to the cut.
    for (const int64_t chunk : {int64_t(stream.size()), int64_t(16384), int64_t(4104 * 7 + 8)}) {
        SCOPED_TRACE(chunk);
        StderrCapture log;
        std::unique_ptr<Splitting> s(Splitting::createWithChunk(chunk));
        ASSERT_NE(s->openForSplit(dir.file("in.thd+ac3")), nullptr);
        EXPECT_TRUE(s->split());
        s->close();
        // Everything but the cut 8 bytes is kept, and the pass still succeeds.
        EXPECT_TRUE(readFile(s->outputPath()) == Bytes(stream.begin(), stream.end() - 8));
        EXPECT_NE(log.text().find("The input ends inside the unit at byte 2097144: that unit is left out"),
                  std::string::npos)
            << log.text();
    }
}

TEST(SplitFailure, WriteErrorFailsThePassAndRemovesTheFile) {
    TempDir dir;
    writeFile(dir.file("in.thd+ac3"), concat({trueHdUnit(2000, kTrueHDMajorSync), ac3(), trueHdUnit(3000)}));
    RecordingReporter recorder;
    std::unique_ptr<Splitting> s(Splitting::create());
    ASSERT_NE(s->openForSplit(dir.file("in.thd+ac3")), nullptr);
    {
        // The limit applies only inside this scope, so the output's writes fail while the test's
        // own files are unaffected.
        FileSizeLimit full(1000);
        EXPECT_FALSE(s->split());
    }
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "Write audio file error!");
    // After a failed write the output is removed, so no path is left.
    EXPECT_TRUE(s->outputPath().empty());
}

// The temporary file has no name: nothing another process could open,
// replace or find left behind, and it goes when the splitter lets go of it.
TEST(SplitOpen, TheTemporaryFileHasNoName) {
    TempDir dir;
    Bytes unit = trueHdUnit(2000, kTrueHDMajorSync), next = unit;
    stampTiming({&unit, &next});
    ASSERT_EQ(mkdir(dir.file("in").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    writeFile(dir.file("in/in.thd+ac3"), concat({unit, ac3(), next}));
    for (const std::string& folder : {dir.file("out"), std::string()}) {
        SCOPED_TRACE(folder);
        std::unique_ptr<Splitting> s(Splitting::create());
        // Both a given folder and an empty one are tried.
        s->scratchFolder = folder;
        ASSERT_NE(s->openForSplit(dir.file("in/in.thd+ac3")), nullptr);
        // The output is reachable only through the splitter's own descriptor, never by a name in a
        // folder.
        EXPECT_EQ(s->outputPath().rfind("/proc/self/fd/", 0), 0u) << s->outputPath();
        EXPECT_TRUE(s->split());
        s->close();
        const std::string temporary = s->outputPath();
        EXPECT_EQ(readFile(temporary), concat({unit, next}));
        // Neither the input's folder nor the scratch folder may gain an entry.
        EXPECT_EQ(filesIn(dir.file("in")), std::vector<std::string>{"in.thd+ac3"});
        EXPECT_TRUE(filesIn(dir.file("out")).empty());
        // Removal reports 1 the first time and 0 when there is nothing left to remove.
        EXPECT_EQ(s->removeOutput(), 1);
        EXPECT_EQ(s->removeOutput(), 0);
        EXPECT_FALSE(pathExists(temporary));
    }
}

// The input is truncated after it is opened, so the pass finds fewer bytes than it expected.
TEST(SplitFailure, InputThatShrinksIsAFailedRead) {
    TempDir dir;
    std::vector<Bytes> units;
    for (int i = 0; i < 40; ++i) units.push_back(trueHdUnit(2000));
    writeFile(dir.file("in.thd"), concat(units));
    RecordingReporter recorder;
    std::unique_ptr<Splitting> s(Splitting::create(1));
    ASSERT_NE(s->openForSplit(dir.file("in.thd")), nullptr);
    ASSERT_EQ(truncate(dir.file("in.thd").c_str(), 30000), 0);
    // The failure must raise no box and must leave no output path.
    EXPECT_FALSE(s->split());
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_TRUE(s->outputPath().empty());
}

TEST(SplitOpen, RefusesWhatItCannotOpen) {
    TempDir dir;
    RecordingReporter recorder;
    std::unique_ptr<Splitting> s(Splitting::create());
    EXPECT_EQ(s->openForSplit(dir.file("missing.thd")), nullptr);
    EXPECT_EQ(s->openForSplit(dir.path()), nullptr);
    // A FIFO is refused. Opening it must not block waiting for a writer.
    ASSERT_EQ(mkfifo(dir.file("pipe.thd").c_str(), 0644), 0);  // must not wait for a writer
    EXPECT_EQ(s->openForSplit(dir.file("pipe.thd")), nullptr);
    EXPECT_EQ(s->openForProbe(dir.file("pipe.thd"), 2), nullptr);
    // probe after a failed openForProbe gives ProbeUnknown.
    EXPECT_EQ(s->probe(), ProbeUnknown);

    // A folder for the temporary file that is not there is named.
    writeFile(dir.file("in.thd"), trueHdUnit(64, kTrueHDMajorSync));
    s->scratchFolder = dir.file("gone");
    // The scratch folder does not exist, so the open fails. The message then names the folder and
    // the system's reason.
    EXPECT_EQ(s->openForSplit(dir.file("in.thd")), nullptr);
    // split after a failed open returns false and raises no box of its own.
    EXPECT_FALSE(s->split());

    auto boxes = recorder.boxes();
    // Four boxes in all: one for each failed openForSplit. Neither openForProbe nor split adds
    // one.
    ASSERT_EQ(boxes.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(boxes[i].text, "Create audio file error!");
    EXPECT_EQ(boxes[3].text, "Create audio file error: cannot create the temporary file in " + dir.file("gone") +
                                 ": No such file or directory!");
}

// Garbage and damaged streams: never a crash, a hang or a read out of bounds.
TEST(SplitFuzz, SurvivesGarbage) {
    TempDir dir;
    // A fixed seed makes every round the same on each run, so any failure can be repeated.
    std::mt19937 random(20261212);
    const std::string path = dir.file("fuzz.thd+ac3");
    for (int round = 0; round < 300; ++round) {
        Bytes stream;
        const int pieces = int(random() % 40);
        for (int i = 0; i < pieces; ++i) {
            // Units and AC-3 frames each come up one time in five, with random lengths and codes.
            // The other three-fifths are runs of random bytes.
            switch (random() % 5) {
            case 0: {
                // The unit length is even, from 8 to 8188.
                Bytes u = trueHdUnit(8 + 2 * (random() % 4091), random() % 2 ? kTrueHDMajorSync : 0);
                stream.insert(stream.end(), u.begin(), u.end());
                break;
            }
            case 1: {
                Bytes f = ac3Frame(random() % 4, random() % 64, random() % 4000);
                stream.insert(stream.end(), f.begin(), f.end());
                break;
            }
            default:
                for (int n = int(random() % 64); n > 0; --n) stream.push_back(uint8_t(random()));
            }
        }
        // Half the streams are cut at a random point, often inside a unit or frame.
        if (!stream.empty() && random() % 2) stream.resize(random() % stream.size());
        writeFile(path, stream);
        std::unique_ptr<Splitting> p(Splitting::create());
        // The probe reads one or two chunks.
        p->openForProbe(path, 1 + int(random() % 2));
        const int kind = p->probe();
        EXPECT_TRUE(kind >= -1 && kind <= 5);
        RecordingReporter recorder;
        // A write buffer of 0 is among the sizes tried.
        SplitResult r = splitFile(path, 1 + random() % 3, uint32_t(random() % 20000));
        // A pass that did not reach the end has said where it stopped.
        EXPECT_EQ(r.ok, recorder.boxes().empty());
        // The reader may run past the stream's end, but by no more than 8190 bytes.
        EXPECT_LE(r.readPosition, stream.size() + 8190);
    }
}
