#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/common/OutputType.h"
#include "engine/rawstream/ProbeKind.h"
#include "engine/rawstream/Splitting.h"
#include "engine/transcode/TranscodeSession.h"
#include "support/AudioCheck.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/RawStreams.h"
#include "support/RecordingReporter.h"
#include "support/TestFiles.h"
#include "support/TranscodeChoose.h"

namespace {

// Records what the session shows on the way, in order.
class Recorder : public TranscodeSession::Hooks {
public:
    explicit Recorder(TranscodeSession* s) : session(s) {}
    void splitStarting(Splitting& splitter) override {
        events.push_back("split");
        if (cancelInSplit) session->context.cancel = 1;  // as a close of the window does
        splitFolder = splitter.scratchFolder;
        // The folder as the run holds it: its identity, while it is held.
        struct stat st {};
        if (!splitFolder.empty() && ::stat(splitFolder.c_str(), &st) == 0) splitFolderId = {st.st_dev, st.st_ino};
    }
    void splitEnded() override {
        events.push_back("split end");
        if (atSplitEnd) atSplitEnd();
    }
    void cancelAllowed() override { events.push_back("cancel"); }
    void progressTotal(uint64_t bytes) override { events.push_back("total " + std::to_string(bytes)); }
    void pipelineStarting() override {
        events.push_back("pipeline");
        if (cancelAtStart) session->context.cancel = 1;
        if (throwAtStart) throw std::bad_alloc();
        if (cutTo >= 0) EXPECT_EQ(::truncate(session->inputPath.c_str(), cutTo), 0);
    }
    void pipelineEnded() override {
        events.push_back("pipeline end");
        if (atPipelineEnd) atPipelineEnd();
    }

    TranscodeSession* session;
    std::vector<std::string> events;
    std::string splitFolder;                // where the split pass made its file
    std::pair<dev_t, ino_t> splitFolderId{};  // which folder that was
    std::function<void()> atSplitEnd;       // what happens to the folders then
    bool cancelAtStart = false;
    bool cancelInSplit = false;
    std::function<void()> atPipelineEnd;  // after the last sample, before the outputs take their names
    bool throwAtStart = false;  // as an allocation that fails once the output is open
    off_t cutTo = -1;  // the input is cut to this size after it was opened, before its samples are read
};

// A session from `in` to `out` with hooks that record it.
struct RecordedSession {
    RecordedSession(const std::string& in, const std::string& out) {
        session.inputPath = in;
        session.outputPath = out;
    }
    TranscodeSession::Outcome execute() { return session.execute(hooks); }

    TranscodeSession session;
    Recorder hooks{&session};
};

uint64_t sizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

TEST(TranscodeSession, WavToRf64IsSampleExact) {
    TempDir dir;
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2",
                            "-c:a", "pcm_s16le", in}));
    chooseTranscode(WAV_RF64, "stereo - FL, FR");
    TranscodeSession::Outcome outcome;
    {
        RecordedSession run(in, out);
        outcome = run.execute();
        EXPECT_EQ(run.hooks.events, (std::vector<std::string>{"cancel", "total " + std::to_string(sizeOf(in)),
                                                             "pipeline", "pipeline end"}));
        EXPECT_EQ(run.session.context.samplesDone.load(), 96000);
        EXPECT_FALSE(run.session.madeTemporaryFile());
    }
    EXPECT_EQ(outcome, TranscodeSession::Finished);
    const Decoded source = decodeAudio(in), written = decodeAudio(out);
    EXPECT_EQ(written.channels, 2);
    ASSERT_EQ(written.frames(), 96000);
    EXPECT_EQ(written.samples, source.samples);
}

TEST(TranscodeSession, TrueHdWithAc3CoreIsSplitFirstAndTheTemporaryFileGoes) {
    TempDir dir;
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 1.0);
    // Upper-case extension: probed like .thd.
    const std::string in = dir.file("film.THD");
    writeFile(in, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    EXPECT_EQ(TranscodeSession::probeRawInput(in), ProbeTrueHDCore);
    EXPECT_EQ(TranscodeSession::probeRawInput(streams.trueHd), ProbeTrueHD);
    EXPECT_EQ(TranscodeSession::probeRawInput(streams.sourceWav), ProbeUnknown);

    const std::string out = dir.file("out.wav");
    chooseTranscode(WAV_RF64, "stereo - FL, FR");
    TranscodeSession::Outcome outcome;
    std::string temporary;
    // Gone at the end of the run, not only with the session: no descriptor
    // stays open, and nothing stays in the folder.
    const size_t descriptors = filesIn("/proc/self/fd").size();
    const std::vector<std::string> before = filesIn(dir.path());
    {
        RecordedSession run(in, out);
        outcome = run.execute();
        struct stat folder {};
        ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
        EXPECT_EQ(run.hooks.splitFolderId, std::make_pair(folder.st_dev, folder.st_ino));  // the output's
        temporary = run.session.inputPath;
        EXPECT_EQ(temporary.rfind("/proc/self/fd/", 0), 0u) << temporary;
        EXPECT_TRUE(run.session.madeTemporaryFile());
        EXPECT_EQ(filesIn("/proc/self/fd").size(), descriptors);
        std::vector<std::string> after = before;
        after.push_back("out.wav");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(filesIn(dir.path()), after);
        const std::string thdSize = std::to_string(sizeOf(streams.trueHd));
        EXPECT_EQ(run.hooks.events, (std::vector<std::string>{"split", "split end", "total " + thdSize, "cancel",
                                                             "total " + thdSize, "pipeline", "pipeline end"}));
    }
    EXPECT_EQ(outcome, TranscodeSession::Finished);
    EXPECT_TRUE(pathExists(in));
    const Decoded direct = decodeAudio(streams.trueHd), written = decodeAudio(out);
    ASSERT_GT(direct.frames(), 0);
    EXPECT_EQ(written.samples, direct.samples);
}

// What the split pass left out of a stream cut at both ends is among the
// lines the run hands to the window, before the pipeline's own, which name
// the input as the window names it, never the split pass's file.
TEST(TranscodeSession, WhatTheSplitPassLeftOutIsAmongTheRunsLines) {
    TempDir dir;
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 1.0);
    Bytes film = interleaveCore(readFile(streams.trueHd), readFile(streams.ac3));
    // The first bytes of a TrueHD unit's substream halfway: its check fails,
    // and the split pass leaves it out up to the next major sync.
    size_t at = 0;
    for (const Bytes& unit : rawStreamUnits(film)) {
        const bool sync = unit[4] == 0xF8 && unit[5] == 0x72;
        if (at > film.size() / 2 && !sync && !(unit[0] == 0x0B && unit[1] == 0x77)) {
            for (size_t i = 6; i < 10; ++i) film[at + i] ^= 0xFF;  // after the one substream's directory entry
            break;
        }
        at += unit.size();
    }
    film.erase(film.begin(), film.begin() + 100);  // inside the first AC-3 frame
    film.resize(film.size() - 20);                 // inside the last unit
    const std::string in = dir.file("film.thd+ac3");
    writeFile(in, film);
    chooseTranscode(WAV_RF64, "stereo - FL, FR");
    RecordedSession run(in, dir.file("out.wav"));
    run.session.nameOf = [](const std::string& path) { return "shown " + path; };
    EXPECT_EQ(run.execute(), TranscodeSession::Finished);
    const std::vector<std::string>& lines = run.session.damageLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("The input begins with ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" bytes before its first whole unit: they are left out"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("Damaged bytes " + std::to_string(at - 100) + "-", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" of the input are missing"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("The input ends inside the unit at byte ", 0), 0u) << lines[2];
}

// The split pass's file is out of reach of every other process: a file
// put in its place is never decoded, and a killed run leaves nothing.
TEST(TranscodeSession, TheSplitFileCannotBeReplacedNorLeftBehind) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("in").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 0.5);
    const std::string in = dir.file("in/film.thd+ac3");
    writeFile(in, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=1500:sample_rate=48000:duration=3", "-ac", "2", "-c:a",
                            "truehd", "-strict", "-2", "-f", "truehd", dir.file("other.thd")}));
    // Every file that appeared beside the input, or beside the output but for the output's own.
    const auto madeFiles = [&] {
        std::vector<std::string> made;
        for (const std::string& name : filesIn(dir.file("in")))
            if (name != "film.thd+ac3") made.push_back(dir.file("in/" + name));
        for (const std::string& name : filesIn(dir.file("out")))
            if (name.rfind("out.wav", 0) != 0) made.push_back(dir.file("out/" + name));
        return made;
    };
    const std::string out = dir.file("out/out.wav");
    chooseTranscode(WAV_RF64, "stereo - FL, FR");
    {
        RecordedSession run(in, out);
        run.hooks.atSplitEnd = [&] {
            for (const std::string& file : madeFiles()) writeFile(file, readFile(dir.file("other.thd")));
        };
        EXPECT_EQ(run.execute(), TranscodeSession::Finished);
    }
    const Decoded direct = decodeAudio(streams.trueHd), written = decodeAudio(out);
    ASSERT_GT(direct.frames(), 0);
    EXPECT_TRUE(written.samples == direct.samples) << written.frames() << " frames";
    EXPECT_EQ(madeFiles(), std::vector<std::string>{});

    // Killed once the pass has written the whole file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordedSession run(in, dir.file("out/killed.wav"));
        run.hooks.atSplitEnd = [] { raise(SIGKILL); };
        run.execute();
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the pass did not end";
    EXPECT_EQ(filesIn(dir.file("in")), std::vector<std::string>{"film.thd+ac3"});
    uint64_t left = 0;
    for (const std::string& name : filesIn(dir.file("out"))) left += name == "out.wav" ? 0 : sizeOf(dir.file("out/" + name));
    EXPECT_EQ(left, 0u);
}

// A device's folder (/dev) may live in memory: the split file of a run
// written to a device goes to the system's temporary folder.
TEST(TranscodeSession, TheSplitFileOfADeviceOutputGoesToTheTemporaryFolder) {
    TempDir dir;
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 0.5);
    const std::string in = dir.file("film.thd+ac3");
    writeFile(in, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    chooseTranscode(DEMUX, "stereo - FL, FR");
    RecordedSession run(in, "/dev/null");
    EXPECT_EQ(run.execute(), TranscodeSession::Finished);
    EXPECT_EQ(run.hooks.splitFolder, "");
    EXPECT_EQ(filesIn(dir.path()).size(), 4u);
}

TEST(TranscodeSession, AFailedSplitPassFailsTheRun) {
    TempDir dir;
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 0.5);
    const std::string in = dir.file("film.thd+ac3");
    writeFile(in, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    RecordingReporter boxes;
    chooseTranscode(WAV_RF64, "stereo - FL, FR");
    RecordedSession run(in, dir.file("out.wav"));
    {
        // The disk fills up while the pass writes its temporary file.
        FileSizeLimit full(4096);
        EXPECT_EQ(run.execute(), TranscodeSession::Failed);
    }
    EXPECT_EQ(run.hooks.events, (std::vector<std::string>{"split", "split end"}));
    EXPECT_FALSE(run.session.madeTemporaryFile());
    EXPECT_EQ(run.session.inputPath, in);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Write audio file error!");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"core.ac3", "core.thd", "film.thd+ac3", "source.wav"}));
}

TEST(TranscodeSession, FailuresEndAsFailures) {
    TempDir dir;
    const std::string wav = dir.file("in.wav");
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "pcm_s16le", wav}));
    writeFile(dir.file("noise.mkv"), std::vector<uint8_t>(4096, 0x55));
    struct Case {
        const char* what;
        std::string in, out;
        int type;
        int slot;
        const char* layout = "mono - FC";
    };
    const Case cases[] = {
        {"missing input", dir.file("missing.wav"), dir.file("a.wav"), WAV_RF64, 0},
        {"input no demuxer takes", dir.file("noise.mkv"), dir.file("b.wav"), WAV_RF64, 0},
        {"output folder missing", wav, dir.file("none/c.wav"), WAV_RF64, 0},
        {"output format unknown", wav, dir.file("d.xyz"), AC3, 0},
        {"stream slot absent", wav, dir.file("e.wav"), WAV_RF64, 3},
        {"layout not offered", wav, dir.file("f.wavs"), WAVS, 0, "100000 channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingReporter boxes;
        chooseTranscode(c.type, c.layout, "0", c.slot);
        RecordedSession run(c.in, c.out);
        EXPECT_EQ(run.execute(), TranscodeSession::Failed);
        EXPECT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(std::count(run.hooks.events.begin(), run.hooks.events.end(), "pipeline"), 0);
    }
}

TEST(TranscodeSession, InputCutWhileReadFailsOneShortFromTheStartConverts) {
    TempDir dir;
    const std::string in = dir.file("in.wav");
    const off_t half = 44 + 240000 * 2;  // header and half of 10 s of 16-bit mono
    struct Case {
        const char* what;
        bool cutBeforeRun;
    } cases[] = {{"cut while read", false}, {"short from the start", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=10", "-c:a", "pcm_s16le",
                                "-bitexact", in}));
        ASSERT_EQ(sizeOf(in), uint64_t(44 + 480000 * 2));
        if (c.cutBeforeRun) ASSERT_EQ(::truncate(in.c_str(), half), 0);
        chooseTranscode(WAV_RF64, "mono - FC");
        RecordingReporter boxes;
        const std::string out = dir.file(std::string(c.cutBeforeRun ? "short" : "cut") + ".wav");
        TranscodeSession::Outcome outcome;
        {
            RecordedSession run(in, out);
            if (!c.cutBeforeRun) run.hooks.cutTo = half;
            outcome = run.execute();
        }
        if (c.cutBeforeRun) {
            EXPECT_EQ(outcome, TranscodeSession::Finished);
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_EQ(decodeAudio(out).frames(), 240000);
        } else {
            EXPECT_EQ(outcome, TranscodeSession::Failed);
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, in + " became shorter while it was read!");
        }
    }
}

// The driver runs the job's session: a TrueHD stream with an AC-3 core is
// split first, and a damaged unit costs one gap, said with where it lies.
TEST(TranscodeSession, DriverSplitsACoreStreamAndLeavesOutADamagedPlace) {
    TempDir dir;
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 1.0);
    const Bytes clean = interleaveCore(readFile(streams.trueHd), readFile(streams.ac3));
    // An AC-3 frame past the middle gets the reserved sample-rate code.
    Bytes damaged = clean;
    size_t at = 0, broken = 0;
    while (at + 8 <= damaged.size()) {
        const bool sync = damaged[at + 4] == 0xF8 && damaged[at + 5] == 0x72 && damaged[at + 6] == 0x6F;
        if (!sync && damaged[at] == 0x0B && damaged[at + 1] == 0x77) {
            if (at > damaged.size() / 2) {
                broken = at;
                break;
            }
            at += 2560;  // 640 kbit/s at 48 kHz
        } else {
            at += (size_t(damaged[at] & 0x0F) << 8 | damaged[at + 1]) * 2;
        }
    }
    ASSERT_GT(broken, 0u);
    damaged[broken + 4] |= 0xC0;
    writeFile(dir.file("clean.thd+ac3"), clean);
    writeFile(dir.file("damaged.thd+ac3"), damaged);

    const TranscodeRun good = transcode({}, dir.file("clean.thd+ac3"), dir.file("clean.wav"));
    ASSERT_EQ(good.exitCode, 0) << good.errors;
    const Decoded direct = decodeAudio(streams.trueHd), written = decodeAudio(dir.file("clean.wav"));
    ASSERT_GT(direct.frames(), 0);
    EXPECT_EQ(written.channels, direct.channels);
    EXPECT_TRUE(written.samples == direct.samples);

    // The frame is left out as every AC-3 frame is: the TrueHD is whole.
    const TranscodeRun bad = transcode({}, dir.file("damaged.thd+ac3"), dir.file("damaged.wav"));
    ASSERT_EQ(bad.exitCode, 0) << bad.errors;
    EXPECT_NE(bad.errors.find("Damaged bytes " + std::to_string(broken) + "-" + std::to_string(broken + 2559) +
                              " of the input: left out; the TrueHD is whole"),
              std::string::npos)
        << bad.errors;
    EXPECT_TRUE(decodeAudio(dir.file("damaged.wav")).samples == direct.samples);
}

// A cancel before any audio was written (in the split pass, or before the
// first packet) leaves every output name as it was: the file that was
// there, or nothing.
TEST(TranscodeSession, ACancelBeforeAnyAudioLeavesTheNamesAsTheyWere) {
    TempDir fixtures;
    const EncodedStreams streams = encodeWithFfmpeg(fixtures.path(), 0.5);
    const std::string film = fixtures.file("film.thd+ac3");
    writeFile(film, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    struct Case {
        int type;
        const char* bitRate;
        const char* output;
        std::vector<std::string> names;  // the files the run writes
    } cases[] = {
        {WAV_RF64, "0", "o.wav", {"o.wav"}},
        {FLAC, "0", "o.flac", {"o.flac"}},
        {AC3, "192000", "o.ac3", {"o.ac3"}},
        {WAVS, "0", "o.wavs", {"o_FL.wav", "o_FR.wav"}},
        {DEMUX, "0", "o.raw", {"o.raw"}},
    };
    const std::vector<uint8_t> old = {1, 2, 3};
    for (const Case& c : cases)
        for (bool inSplit : {false, true})
            for (bool there : {false, true}) {
                SCOPED_TRACE(std::string(c.output) + (inSplit ? ", in the split pass" : ", at the first packet") +
                             (there ? ", over files" : ""));
                TempDir dir;
                for (const std::string& name : c.names)
                    if (there) writeFile(dir.file(name), old);
                chooseTranscode(c.type, "stereo - FL, FR", c.bitRate);
                {
                    RecordedSession run(inSplit ? film : streams.sourceWav, dir.file(c.output));
                    (inSplit ? run.hooks.cancelInSplit : run.hooks.cancelAtStart) = true;
                    EXPECT_EQ(run.execute(), TranscodeSession::Cancelled);
                    EXPECT_EQ(run.hooks.events.back(), "pipeline end");
                }
                for (const std::string& name : c.names)
                    if (there) EXPECT_EQ(readFile(dir.file(name)), old) << name;
                EXPECT_EQ(filesIn(dir.path()), there ? c.names : std::vector<std::string>{});
            }
}

// The outputs take their names only once every one of them can: a channel
// whose name became a folder during the run costs the others nothing.
TEST(TranscodeSession, AnOutputThatCannotTakeItsNameCostsNoOtherItsFile) {
    TempDir dir;
    const std::string in = dir.file("in.wav");
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=duration=1", "-ac", "2", "-c:a", "pcm_s16le", in}));
    const std::vector<uint8_t> old = {1, 2, 3};
    writeFile(dir.file("o_FL.wav"), old);
    writeFile(dir.file("o_FR.wav"), old);
    chooseTranscode(WAVS, "stereo - FL, FR");
    RecordingReporter recorder;
    {
        RecordedSession run(in, dir.file("o.wavs"));
        run.hooks.atPipelineEnd = [&] {
            std::filesystem::remove(dir.file("o_FR.wav"));
            std::filesystem::create_directory(dir.file("o_FR.wav"));
        };
        EXPECT_EQ(run.execute(), TranscodeSession::Failed);
    }
    EXPECT_EQ(readFile(dir.file("o_FL.wav")), old);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("o_FR.wav")));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"in.wav", "o_FL.wav", "o_FR.wav"}));
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "Write audio file error: " + dir.file("o_FR.wav") + " is a folder!");
}

// A run that throws half-way is a failed run: it takes back the output and
// the temporary file it made before the exception goes on.
TEST(TranscodeSession, ARunThatThrowsTakesBackWhatItMade) {
    TempDir dir;
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 0.5);
    const std::string film = dir.file("film.thd+ac3");
    writeFile(film, interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    for (const std::string& in : {streams.sourceWav, film}) {
        SCOPED_TRACE(in);
        const std::string out = dir.file("out.wav");
        chooseTranscode(WAV_RF64, "stereo - FL, FR");
        RecordedSession run(in, out);
        run.hooks.throwAtStart = true;
        EXPECT_THROW(run.execute(), std::bad_alloc);
        EXPECT_FALSE(pathExists(out));
        EXPECT_EQ(filesIn(dir.path()).size(), 4u);  // the input and the fixtures alone
        EXPECT_TRUE(pathExists(in));
    }
}

}  // namespace
