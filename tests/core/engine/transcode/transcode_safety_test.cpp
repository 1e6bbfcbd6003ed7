// What a transcode must never do: write over its input, delete or take over
// a file it did not make, leave half-written files after a failure, or hang
// on a FIFO or device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/OutputType.h"
#include "engine/transcode/TranscodeSession.h"
#include "support/AudioCheck.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/RawStreams.h"
#include "support/RecordingReporter.h"
#include "platform/files/ReplacingFile.h"
#include "support/TestFiles.h"
#include "support/TranscodeChoose.h"

namespace fs = std::filesystem;

namespace {

// One transcode setting: the output type, the layout row and bit rate as text for chooseTranscode,
// and the output file name the run is given.
struct Choice {
    int type;
    const char* layoutRow;
    const char* bitRate;
    // WAVS, WAV_RF64 and DEMUX keep this default; for WAVS the name only supplies the stem, since
    // outputNames gives o_FL.wav and o_FR.wav instead.
    const char* output = "o.wav";  // a name the type's muxer takes
};

// The output name is not passed on; each test calls this before transcode so the run reads the
// settings just chosen.
void choose(const Choice& c) { chooseTranscode(c.type, c.layoutRow, c.bitRate); }

// Tests pick entries by position ([0] WAVS, [3] WAV_RF64, [5] DEMUX), so reordering this table
// changes what those tests run.
const Choice kStereo[] = {
    {WAVS, "stereo - FL, FR", "0"},
    {AC3, "stereo - FL, FR", "192000", "o.ac3"},
    {DTS, "stereo - FL, FR", "768000", "o.dts"},
    {WAV_RF64, "stereo - FL, FR", "0"},
    {FLAC, "stereo - FL, FR", "0", "o.flac"},
    {DEMUX, "stereo - FL, FR", "0"},
    {AAC, "stereo - FL, FR", "128000", "o.aac"},
};

// What the caller checks after a run: its outcome and every message box the recorder saw while the
// run lasted.
struct RunEnd {
    TranscodeSession::Outcome outcome = TranscodeSession::Failed;
    std::vector<RecordingReporter::Box> boxes;
};

// Runs midway once the outputs are made, before they are opened.
struct Midway : TranscodeSession::Hooks {
    // Empty unless a test sets it; cancelAllowed then does nothing, and the run goes on untouched.
    std::function<void()> act;
    // The tests use this moment to delete or replace the run's temporary files before the session
    // opens them.
    void cancelAllowed() override {
        if (act) act();
    }
};

// One run with the current settings; a run that has not ended after 30 s
// is a hang (the thread is left behind, the test fails).
RunEnd transcode(const std::string& in, const std::string& out, std::function<void()> midway = {}) {
    // The promise is shared with the thread so it stays alive even if this function gives up on a
    // hung run.
    auto shared = std::make_shared<std::promise<RunEnd>>();
    std::future<RunEnd> ended = shared->get_future();
    // Paths and the midway action are copied into the detached thread, which may outlive this
    // call's arguments.
    std::thread([shared, in, out, midway] {
        RunEnd r;
        {
            // The recorder is made before the session and read after the session is destroyed, so
            // boxes raised while the session tears down are counted too.
            RecordingReporter recorder;
            {
                TranscodeSession session;
                session.inputPath = in;
                session.outputPath = out;
                Midway hooks;
                hooks.act = midway;
                r.outcome = session.execute(hooks);
            }
            r.boxes = recorder.boxes();
        }
        // The result is published only after both scopes close, so the session's files are settled
        // before the caller inspects the folder.
        shared->set_value(r);
    }).detach();
    // A detached thread cannot be joined or stopped, so a hang ends the whole process after the
    // failure is recorded.
    if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the run hangs on " << in << " -> " << out;
        std::quick_exit(1);
    }
    return ended.get();
}

// Failed alone is not enough: at least one box must tell the user why.
void expectFailedWithMessage(const RunEnd& r) {
    EXPECT_EQ(r.outcome, TranscodeSession::Failed);
    EXPECT_FALSE(r.boxes.empty());
}

class TranscodeSafety : public ::testing::Test {
protected:
    // The input is 3 s of 48 kHz stereo 16-bit audio named x_FL.wav, exactly the FL channel file
    // of a per-channel output named x.wav; source keeps its bytes to prove it is never touched.
    void SetUp() override {
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2",
                                "-c:a", "pcm_s16le", dir.file("x_FL.wav")}));
        source = readFile(dir.file("x_FL.wav"));
    }
    TempDir dir;
    std::vector<uint8_t> source;
};

TEST_F(TranscodeSafety, AnOutputFileThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
    // link.wav leads to the input, so an input or output named through it is still the input.
    ASSERT_EQ(symlink(dir.file("x_FL.wav").c_str(), dir.file("link.wav").c_str()), 0);
    struct Case {
        const char* what;
        std::string in, out;
        Choice choice;
    } cases[] = {
        {"a channel file of the per-channel output", dir.file("x_FL.wav"), dir.file("x.wav"), kStereo[0]},
        {"the same through a link", dir.file("link.wav"), dir.file("x.wav"), kStereo[0]},
        {"another spelling", dir.path() + "/./x_FL.wav", dir.path() + "//x.wav", kStereo[0]},
        {"the output itself through a link", dir.file("x_FL.wav"), dir.file("link.wav"), kStereo[3]},
    };
    // The first three cases use WAVS with output x.wav, whose FL file would land on the input; the
    // last writes RF64 straight through link.wav.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choose(c.choice);
        expectFailedWithMessage(transcode(c.in, c.out));
        EXPECT_EQ(readFile(dir.file("x_FL.wav")), source);
        // No x_FR.wav means the refusal came before any channel was written, not after the first.
        EXPECT_FALSE(pathExists(dir.file("x_FR.wav")));
    }
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"link.wav", "x_FL.wav"}));
}

// The files a choice writes for the output name o.*.
std::vector<std::string> outputNames(const Choice& c) {
    // WAVS writes one file per stereo channel from the o stem; every other type writes exactly its
    // output name.
    if (c.type == WAVS) return {"o_FL.wav", "o_FR.wav"};
    return {c.output};
}

// A run that fails or is refused leaves nothing behind, and what was at its
// output names as it was, byte for byte.
TEST_F(TranscodeSafety, AFailedOrRefusedRunLeavesWhatWasThere) {
    const std::vector<uint8_t> old = {1, 2, 3};
    struct Case {
        const char* what;
        Choice choice;
        // Passed to FileSizeLimit; 0 makes no limit at all.
        rlim_t disk;  // 0: no limit
        // Whether a message box is required; the two DTS cases check only the outcome.
        bool reported;
    };
    std::vector<Case> cases;
    // 16 KiB is far below the output: 3 s × 48000 frames × 2 channels × 2 bytes is 576000 bytes of
    // PCM, so every type fails partway.
    for (const Choice& c : kStereo) cases.push_back({"a full disk", c, 16 * 1024, true});
    const char* const surround = "7.1 - FL, FR, FC, LFE, BL, BR, SL, SR";
    cases.push_back({"an encoder that refuses the layout", {AC3, surround, "640000", "o.ac3"}, 0, true});
    cases.push_back({"a layout DTS cannot carry", {DTS, surround, "1509000", "o.dts"}, 0, false});
    cases.push_back({"a bit rate DTS refuses", {DTS, "stereo - FL, FR", "1", "o.dts"}, 0, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(outputTypeText(c.choice.type)) + ", " + c.what);
        // Each case runs twice: with nothing at the output names, and with {1, 2, 3} already
        // there.
        for (bool there : {false, true}) {
            const std::vector<std::string> names = outputNames(c.choice);
            for (const std::string& name : names)
                if (there) writeFile(dir.file(name), old);
            choose(c.choice);
            RunEnd r;
            {
                // The limit lasts only for the run; it is lifted before files are read back for
                // checking.
                std::unique_ptr<FileSizeLimit> disk(c.disk ? new FileSizeLimit(c.disk) : nullptr);
                r = transcode(dir.file("x_FL.wav"), dir.file(c.choice.output));
            }
            EXPECT_EQ(r.outcome, TranscodeSession::Failed);
            if (c.reported) EXPECT_FALSE(r.boxes.empty());
            std::vector<std::string> expected = {"x_FL.wav"};
            for (const std::string& name : names) {
                if (!there) continue;
                EXPECT_EQ(readFile(dir.file(name)), old) << name;
                expected.push_back(name);
            }
            // Sorted so it compares with filesIn's listing, which the other expectations also take
            // in name order.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(filesIn(dir.path()), expected);
            // The names are cleared so the next pass starts with the input alone.
            for (const std::string& name : names) fs::remove(dir.file(name));
        }
    }
    EXPECT_EQ(readFile(dir.file("x_FL.wav")), source);
}

// Every output is written only through the file its run made, whatever
// takes that file's name meanwhile; a link at an output's name leads where
// the output goes, and stays.
TEST_F(TranscodeSafety, OutputsGoWhereTheirNamesLeadOnlyThroughTheFilesTheRunMade) {
    // {5, 5, 5} marks files the run must never change: target, and the library files of
    // LinkToFile.
    const std::vector<uint8_t> kept = {5, 5, 5};
    ASSERT_EQ(mkdir(dir.file("plain").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("library").c_str(), 0755), 0);
    enum Kind { LinkSwappedIn, TemporaryDeleted, LinkToDevice, LinkToFile, LinkToNothing };
    const char* const kindText[] = {"a link swapped in at the temporary name", "the temporary file deleted",
                                    "a link to a device", "a link to a file", "a link to nothing yet"};
    // A plain run into plain/ first gives the reference bytes that output through a link must
    // match.
    for (const Choice& c : kStereo) {
        choose(c);
        ASSERT_EQ(transcode(dir.file("x_FL.wav"), dir.file("plain/" + std::string(c.output))).outcome,
                  TranscodeSession::Finished);
        // The first two kinds tamper with temporary files midway; the other three plant links at
        // the output names before the run.
        for (Kind kind : {LinkSwappedIn, TemporaryDeleted, LinkToDevice, LinkToFile, LinkToNothing}) {
            SCOPED_TRACE(std::string(outputTypeText(c.type)) + ", " + kindText[kind]);
            const std::vector<std::string> names = outputNames(c);
            for (const std::string& name : names) {
                // For LinkToNothing the library target does not exist yet; the run has to create
                // it through the link.
                const std::string link = dir.file(name), target = dir.file("library/" + name);
                if (kind == LinkToFile) writeFile(target, kept);
                if (kind == LinkToDevice) ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
                if (kind == LinkToFile || kind == LinkToNothing) ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
            }
            writeFile(dir.file("target"), kept);
            std::function<void()> midway;
            if (kind == LinkSwappedIn || kind == TemporaryDeleted)
                midway = [&] {
                    for (const std::string& name : temporaryFilesIn(dir.path())) {
                        fs::remove(dir.file(name));
                        if (kind == LinkSwappedIn) fs::create_symlink(dir.file("target"), dir.file(name));
                    }
                };
            choose(c);
            // Only files with temporary names (where the folder makes none
            // without) have a name to take meanwhile.
            ReplacingFile::alwaysNamed(bool(midway));
            const RunEnd r = transcode(dir.file("x_FL.wav"), dir.file(c.output), midway);
            // Reset after each run so later runs and tests get the default naming.
            ReplacingFile::alwaysNamed(false);
            EXPECT_EQ(readFile(dir.file("target")), kept);
            // Tampering must fail the run and leave no output; LinkSwappedIn's own links still
            // carry temporary names and are removed so the check below sees none.
            if (midway) {
                expectFailedWithMessage(r);
                for (const std::string& name : names) EXPECT_FALSE(pathExists(dir.file(name))) << name;
                if (kind == LinkSwappedIn)
                    for (const std::string& name : temporaryFilesIn(dir.path())) fs::remove(dir.file(name));
            } else if (c.type == WAVS && kind == LinkToDevice) {
                // A channel file is only ever a file: refused, the links stay.
                expectFailedWithMessage(r);
                // The run refused, and the links are still links, not replaced by files.
                for (const std::string& name : names) {
                    EXPECT_TRUE(fs::is_symlink(dir.file(name))) << name;
                    fs::remove(dir.file(name));
                }
            } else {
                // A link to a file, or to nothing yet, ends up holding the same bytes as the plain
                // run; /dev/null keeps nothing to compare.
                EXPECT_EQ(r.outcome, TranscodeSession::Finished);
                for (const std::string& name : names) {
                    EXPECT_TRUE(fs::is_symlink(dir.file(name))) << name;
                    if (kind != LinkToDevice)
                        EXPECT_EQ(readFile(dir.file("library/" + name)), readFile(dir.file("plain/" + name))) << name;
                    fs::remove(dir.file(name));
                    fs::remove(dir.file("library/" + name));
                }
            }
            // Whatever the kind, no temporary file is left and library/ ends empty.
            EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
            EXPECT_EQ(filesIn(dir.file("library")), std::vector<std::string>{});
        }
    }
}

TEST_F(TranscodeSafety, ADeviceIsWrittenAndStays) {
    choose(kStereo[3]);
    // Writes to /dev/full fail with ENOSPC; the run must fail with a message and leave the device
    // a character device.
    expectFailedWithMessage(transcode(dir.file("x_FL.wav"), "/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"x_FL.wav"});
}

TEST_F(TranscodeSafety, FifosAndDevicesAreNeverWaitedOn) {
    // Nothing ever writes these FIFOs and /dev/zero never ends, so any open or read that waits
    // trips the 30 s limit in transcode.
    ASSERT_EQ(mkfifo(dir.file("pipe.ac3").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.thd+ac3").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.ac3").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.thd").c_str()), 0);
    choose(kStereo[3]);
    for (const char* in : {"pipe.ac3", "pipe.thd+ac3", "pipe.wav", "zero.ac3", "zero.thd"}) {
        SCOPED_TRACE(in);
        expectFailedWithMessage(transcode(dir.file(in), dir.file("o.wav")));
        EXPECT_FALSE(pathExists(dir.file("o.wav")));
    }
    // An output cannot be a FIFO either: nobody may be reading it.
    for (const Choice& c : {kStereo[3], kStereo[5]}) {
        choose(c);
        expectFailedWithMessage(transcode(dir.file("x_FL.wav"), dir.file("pipe.wav")));
    }
}

TEST_F(TranscodeSafety, TheTemporarySplitFileIsNeverAFileThatWasThere) {
    // encodeWithFfmpeg writes its streams into dir, so the listing is taken only after it.
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 0.5);
    const std::string in = dir.file("film.thd+ac3");
    writeFile(in, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    const std::vector<uint8_t> input = readFile(in);

    // An output named like the temporary file is the run's output, kept;
    // the folder holds nothing else new.
    std::vector<std::string> expected = filesIn(dir.path());
    expected.push_back("film~.thd");
    std::sort(expected.begin(), expected.end());
    choose(kStereo[5]);
    // DEMUX into film~.thd must keep the run's own output there: the TrueHD stream, byte for byte.
    ASSERT_EQ(transcode(in, dir.file("film~.thd")).outcome, TranscodeSession::Finished);
    EXPECT_EQ(readFile(dir.file("film~.thd")), readFile(streams.trueHd));
    EXPECT_EQ(filesIn(dir.path()), expected);

    // An unrelated file of that name stays as it was.
    writeFile(dir.file("film~.thd"), {7, 7, 7});
    choose(kStereo[3]);
    ASSERT_EQ(transcode(in, dir.file("out.wav")).outcome, TranscodeSession::Finished);
    EXPECT_EQ(readFile(dir.file("film~.thd")), (std::vector<uint8_t>{7, 7, 7}));
    expected.push_back("out.wav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected);
    EXPECT_EQ(decodeAudio(dir.file("out.wav")).samples, decodeAudio(streams.trueHd).samples);
    EXPECT_EQ(readFile(in), input);
}

TEST_F(TranscodeSafety, NamesWithAColonAreFiles) {
    const std::string folder = fs::current_path().string();
    // The working folder is process-wide; it is restored before any expectation so later tests
    // start from where they began.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    fs::copy_file("x_FL.wav", "file:in.wav");
    choose(kStereo[3]);
    // A relative name beginning with file: and an absolute name with a colon must both be read and
    // written as plain files.
    const RunEnd relative = transcode("file:in.wav", "file:out.wav");
    const RunEnd absolute = transcode(dir.file("file:in.wav"), dir.file("a:b.wav"));
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EQ(relative.outcome, TranscodeSession::Finished);
    EXPECT_EQ(absolute.outcome, TranscodeSession::Finished);
    for (const char* name : {"file:out.wav", "a:b.wav"})
        EXPECT_EQ(decodeAudio(dir.file(name)).samples, decodeAudio(dir.file("x_FL.wav")).samples) << name;
}

TEST_F(TranscodeSafety, AnInputWithoutAudioFails) {
    // A zero-byte input, tried with DEMUX and RF64; neither may create o.ac3.
    writeFile(dir.file("empty.ac3"), {});
    for (const Choice& c : {kStereo[5], kStereo[3]}) {
        choose(c);
        expectFailedWithMessage(transcode(dir.file("empty.ac3"), dir.file("o.ac3")));
        EXPECT_FALSE(pathExists(dir.file("o.ac3")));
    }
}

}  // namespace
