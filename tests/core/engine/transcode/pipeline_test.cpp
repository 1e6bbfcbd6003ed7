// The pipeline in process: cancel, and a chain that cannot be built.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "engine/common/IInput.h"
#include "engine/output/OutputHolder.h"
#include "engine/common/OutputType.h"
#include "engine/transcode/Pipeline.h"
#include "engine/common/PipelineContext.h"
#include "engine/input/SourceList.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/RecordingReporter.h"
#include "support/RunFiles.h"
#include "support/TestFiles.h"

namespace {

// 16-bit stereo WAV(RF64) at 48000 Hz from the input's stream.
void stereoWavSettings(IInput* input) {
    currentSettings.clear();
    currentSettings.outputType = OutputType::WAV_RF64;
    currentSettings.channels = 2;
    currentSettings.channelLayout = 0x3;
    currentSettings.sampleRate = 48000;
    currentSettings.bitsPerSample = 16;
    currentSettings.sampleFormat = AV_SAMPLE_FMT_S16;
    currentSettings.streamNumber = input->description()->streamNumber;
}

class PipelineRun : public ::testing::Test {
protected:
    void SetUp() override {
        in = dir.file("in.wav");
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=60", "-ac", "2",
                                "-c:a", "pcm_s16le", in}));
        ASSERT_TRUE(sources.open(in));
        input = sources.stream(0, 0);
        ASSERT_NE(input, nullptr);
        stereoWavSettings(input);
    }
    void TearDown() override { currentSettings.clear(); }

    TempDir dir;
    std::string in;
    SourceList sources;
    IInput* input = nullptr;
    PipelineContext context;
};

// MD5 of a file's samples as FFmpeg decodes them, as 16-bit little-endian:
// what a 16-bit FLAC's STREAMINFO sums.
std::string samplesMd5(const std::string& path) {
    const CommandResult md5 = runFfmpeg({"-i", path, "-c:a", "pcm_s16le", "-f", "md5", "-"});
    return md5.output.rfind("MD5=", 0) == 0 ? md5.output.substr(4, 32) : "none";
}

TEST_F(PipelineRun, CancelLeavesAFinishedReadableOutput) {
    struct Case {
        const char* name;
        OutputType type;
        const char* extension;
        bool middle;  // else before the first packet
    } cases[] = {
        {"FLAC before the first packet", OutputType::FLAC, ".flac", false},
        {"FLAC in the middle", OutputType::FLAC, ".flac", true},
        // An RF64 file without a sample must still read back as empty.
        {"WAV before the first packet", OutputType::WAV_RF64, ".wav", false},
        {"WAV in the middle", OutputType::WAV_RF64, ".wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineContext context;
        currentSettings.outputType = c.type;
        const std::string out = dir.file(std::string(c.middle ? "middle" : "first") + c.extension);
        int result;
        RunFiles run(out);
        ASSERT_TRUE(run.opened) << run.files.failure();
        {
            OutputHolder holder;
            holder.create(input, &run.files, &context);
            ASSERT_TRUE(holder.opened());
            Pipeline pipeline;
            ASSERT_EQ(pipeline.build(&sources, input, holder.output(), &context), 1);
            if (!c.middle) context.cancel = 1;
            std::atomic<bool> done{false};
            std::thread watcher([&] {
                while (c.middle && !done && context.samplesDone == 0) std::this_thread::yield();
                context.cancel = 1;
            });
            result = pipeline.run();
            done = true;
            watcher.join();
        }
        EXPECT_EQ(result, Pipeline::Cancelled);
        ASSERT_TRUE(run.files.commit()) << run.files.failure();
        const Decoded d = decodeAudio(out);
        EXPECT_EQ(d.channels, 2);
        EXPECT_LT(d.frames(), 60 * 48000);
        if (c.middle) EXPECT_GT(d.frames(), 0);
        // As a WAV's header does, a FLAC's STREAMINFO states the length it
        // holds, and its MD5, which the reference decoder checks.
        if (c.type == OutputType::FLAC) {
            const CommandResult test = runCommand({"flac", "--test", "--silent", out});
            EXPECT_EQ(test.exitCode, 0) << test.errors;
            const CommandResult info = runCommand({"metaflac", "--show-total-samples", "--show-md5sum", out});
            EXPECT_EQ(info.output, std::to_string(d.frames()) + "\n" + samplesMd5(out) + "\n");
        }
    }
}

TEST_F(PipelineRun, ChainThatCannotBeBuiltFailsTheRun) {
    RecordingReporter boxes;
    // A gain the volume filter refuses when the graph is configured.
    currentSettings.volumeDb = std::nanf("");
    RunFiles run(dir.file("bad.wav"));
    OutputHolder holder;
    holder.create(input, &run.files, &context);
    ASSERT_TRUE(holder.opened());
    Pipeline pipeline;
    // The decoding chain is built for the first decoded frame.
    ASSERT_EQ(pipeline.build(&sources, input, holder.output(), &context), 1);
    EXPECT_EQ(pipeline.run(), Pipeline::Failed);
    EXPECT_EQ(context.samplesDone, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Could not config filter!");
    EXPECT_TRUE(boxes.boxes()[0].beep);
}

// Microseconds of the packets of a raw stream: where a stream appended to it starts.
int64_t lengthOfPackets(const std::string& path, int samplesPerPacket, int rate) {
    return static_cast<int64_t>(ffprobeAudioPackets(path).size()) * samplesPerPacket * 1000000 / rate;
}

TEST(PipelineShapes, AudioThatChangesShapeFailsTheRunNamingTheFileAndTime) {
    // Two raw streams back to back in one file: the decoder changes its
    // layout (with or without its channel count) at the join.
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=";
    const std::vector<std::string> aacStereo = {"-ac", "2", "-c:a", "aac"}, aacMono = {"-ac", "1", "-c:a", "aac"};
    auto ac3 = [](const char* layout) {
        return std::vector<std::string>{"-af", std::string("aformat=channel_layouts=") + layout, "-c:a", "ac3"};
    };
    struct Case {
        const char* name;
        const char* extension;
        std::vector<std::string> first, second;
        int frameSamples;
        float volumeDb;
    } cases[] = {
        {"stereo, then mono", ".aac", aacStereo, aacMono, 1024, 0},
        {"2.1, then 3.0", ".ac3", ac3("2.1"), ac3("3.0"), 1536, 0},
        {"2.1, then 3.0, with a volume", ".ac3", ac3("2.1"), ac3("3.0"), 1536, -3},
        {"4.0, then quad(side)", ".ac3", ac3("4.0"), ac3("quad(side)"), 1536, 0},
        {"4.0, then quad(side), with a volume", ".ac3", ac3("4.0"), ac3("quad(side)"), 1536, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string a = dir.file(std::string("a") + c.extension), b = dir.file(std::string("b") + c.extension),
                          both = dir.file(std::string("both") + c.extension);
        std::vector<std::string> makeA = {"-f", "lavfi", "-i", sine + "2"}, makeB = makeA;
        makeA.insert(makeA.end(), c.first.begin(), c.first.end());
        makeB.insert(makeB.end(), c.second.begin(), c.second.end());
        makeA.push_back(a);
        makeB.push_back(b);
        ASSERT_TRUE(ffmpegMake(makeA));
        ASSERT_TRUE(ffmpegMake(makeB));
        std::vector<uint8_t> bytes = readFile(a), tail = readFile(b);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        writeFile(both, bytes);

        SourceList sources;
        ASSERT_TRUE(sources.open(both));
        IInput* input = sources.stream(0, 0);
        ASSERT_NE(input, nullptr);
        stereoWavSettings(input);
        currentSettings.volumeDb = c.volumeDb;
        PipelineContext context;
        RecordingReporter boxes;
        int result;
        {
            RunFiles run(dir.file("out.wav"));
            OutputHolder holder;
            holder.create(input, &run.files, &context);
            ASSERT_TRUE(holder.opened());
            Pipeline pipeline;
            ASSERT_EQ(pipeline.build(&sources, input, holder.output(), &context), 1);
            result = pipeline.run();
        }
        currentSettings.clear();
        // The second part cannot be read as the first: no silent loss, no
        // channel in another's place.
        EXPECT_EQ(result, Pipeline::Failed);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "Audio of another layout, rate or sample format in " + both + " at " +
                                             timeTextOf(lengthOfPackets(a, c.frameSamples, 48000)) + "!");
    }
}

}  // namespace
