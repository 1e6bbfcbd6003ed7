// What a transcode must never do: write over its input, delete or take over
// a file it did not make, leave half-written files after a failure, or hang
// on a FIFO or device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
#include "support/TestFiles.h"
#include "support/TranscodeChoose.h"

namespace fs = std::filesystem;

namespace {

struct Choice {
    int type;
    const char* layoutRow;
    const char* bitRate;
    const char* output = "o.wav";  // a name the type's muxer takes
};

void choose(const Choice& c) { chooseTranscode(c.type, c.layoutRow, c.bitRate); }

const Choice kStereo[] = {
    {WAVS, "stereo - FL, FR", "0"},
    {AC3, "stereo - FL, FR", "192000", "o.ac3"},
    {DTS, "stereo - FL, FR", "768000", "o.dts"},
    {WAV_RF64, "stereo - FL, FR", "0"},
    {FLAC, "stereo - FL, FR", "0", "o.flac"},
    {DEMUX, "stereo - FL, FR", "0"},
    {AAC, "stereo - FL, FR", "128000", "o.aac"},
};

struct RunEnd {
    TranscodeSession::Outcome outcome = TranscodeSession::Failed;
    std::vector<RecordingReporter::Box> boxes;
};

// One run with the current settings; a run that has not ended after 30 s
// is a hang (the thread is left behind, the test fails).
RunEnd transcode(const std::string& in, const std::string& out) {
    auto shared = std::make_shared<std::promise<RunEnd>>();
    std::future<RunEnd> ended = shared->get_future();
    std::thread([shared, in, out] {
        RunEnd r;
        {
            RecordingReporter recorder;
            {
                TranscodeSession session;
                session.inputPath = in;
                session.outputPath = out;
                TranscodeSession::Hooks hooks;
                r.outcome = session.execute(hooks);
            }
            r.boxes = recorder.boxes();
        }
        shared->set_value(r);
    }).detach();
    if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the run hangs on " << in << " -> " << out;
        std::quick_exit(1);
    }
    return ended.get();
}

void expectFailedWithMessage(const RunEnd& r) {
    EXPECT_EQ(r.outcome, TranscodeSession::Failed);
    EXPECT_FALSE(r.boxes.empty());
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TranscodeSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2",
                                "-c:a", "pcm_s16le", dir.file("x_FL.wav")}));
        source = readFile(dir.file("x_FL.wav"));
    }
    TempDir dir;
    std::vector<uint8_t> source;
};

TEST_F(TranscodeSafety, AnOutputFileThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choose(c.choice);
        expectFailedWithMessage(transcode(c.in, c.out));
        EXPECT_EQ(readFile(dir.file("x_FL.wav")), source);
        EXPECT_FALSE(pathExists(dir.file("x_FR.wav")));
    }
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"link.wav", "x_FL.wav"}));
}

TEST_F(TranscodeSafety, AFailedRunTakesBackWhatItMadeAndOnlyThat) {
    for (const Choice& c : kStereo) {
        SCOPED_TRACE(outputTypeText(c.type));
        const std::string out = dir.file(c.output);
        choose(c);
        RunEnd full;
        {
            FileSizeLimit disk(16 * 1024);
            full = transcode(dir.file("x_FL.wav"), out);
        }
        expectFailedWithMessage(full);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"x_FL.wav"});

        // A file that was there is the user's: overwritten, never deleted.
        if (c.type == WAVS) continue;
        writeFile(out, {1, 2, 3});
        {
            FileSizeLimit disk(16 * 1024);
            expectFailedWithMessage(transcode(dir.file("x_FL.wav"), out));
        }
        EXPECT_TRUE(pathExists(out));
        fs::remove(out);
    }

    // An encoder that refuses its settings leaves no empty file behind.
    choose({AC3, "7.1 - FL, FR, FC, LFE, BL, BR, SL, SR", "640000"});
    expectFailedWithMessage(transcode(dir.file("x_FL.wav"), dir.file("o.ac3")));
    choose({DTS, "stereo - FL, FR", "1"});
    EXPECT_EQ(transcode(dir.file("x_FL.wav"), dir.file("o.dts")).outcome, TranscodeSession::Failed);
    // A device is written to and fails, and stays.
    ASSERT_EQ(symlink("/dev/full", dir.file("full.wav").c_str()), 0);
    choose(kStereo[3]);
    expectFailedWithMessage(transcode(dir.file("x_FL.wav"), dir.file("full.wav")));
    EXPECT_TRUE(pathExists("/dev/full"));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"full.wav", "x_FL.wav"}));
    EXPECT_EQ(readFile(dir.file("x_FL.wav")), source);
}

TEST_F(TranscodeSafety, FifosAndDevicesAreNeverWaitedOn) {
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
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 0.5);
    const std::string in = dir.file("film.thd+ac3");
    writeFile(in, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    const std::vector<uint8_t> input = readFile(in);

    // An output named like the temporary file is the run's output, kept.
    choose(kStereo[5]);
    ASSERT_EQ(transcode(in, dir.file("film~.thd")).outcome, TranscodeSession::Finished);
    EXPECT_EQ(readFile(dir.file("film~.thd")), readFile(streams.trueHd));
    EXPECT_FALSE(pathExists(dir.file("film~2.thd")));

    // An unrelated file of that name stays as it was.
    writeFile(dir.file("film~.thd"), {7, 7, 7});
    choose(kStereo[3]);
    ASSERT_EQ(transcode(in, dir.file("out.wav")).outcome, TranscodeSession::Finished);
    EXPECT_EQ(readFile(dir.file("film~.thd")), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_FALSE(pathExists(dir.file("film~2.thd")));
    EXPECT_EQ(decodeAudio(dir.file("out.wav")).samples, decodeAudio(streams.trueHd).samples);
    EXPECT_EQ(readFile(in), input);
}

TEST_F(TranscodeSafety, NamesWithAColonAreFiles) {
    const std::string folder = fs::current_path().string();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    fs::copy_file("x_FL.wav", "file:in.wav");
    choose(kStereo[3]);
    const RunEnd relative = transcode("file:in.wav", "file:out.wav");
    const RunEnd absolute = transcode(dir.file("file:in.wav"), dir.file("a:b.wav"));
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EQ(relative.outcome, TranscodeSession::Finished);
    EXPECT_EQ(absolute.outcome, TranscodeSession::Finished);
    for (const char* name : {"file:out.wav", "a:b.wav"})
        EXPECT_EQ(decodeAudio(dir.file(name)).samples, decodeAudio(dir.file("x_FL.wav")).samples) << name;
}

TEST_F(TranscodeSafety, AnInputWithoutAudioFails) {
    writeFile(dir.file("empty.ac3"), {});
    for (const Choice& c : {kStereo[5], kStereo[3]}) {
        choose(c);
        expectFailedWithMessage(transcode(dir.file("empty.ac3"), dir.file("o.ac3")));
        EXPECT_FALSE(pathExists(dir.file("o.ac3")));
    }
}

}  // namespace
