// The pipeline in process: cancel, and a chain that cannot be built.
#include <gtest/gtest.h>

#include <atomic>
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
        {
            OutputHolder holder;
            holder.create(input, out, &context);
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
        const Decoded d = decodeAudio(out);
        EXPECT_EQ(d.channels, 2);
        EXPECT_LT(d.frames(), 60 * 48000);
        if (c.middle) EXPECT_GT(d.frames(), 0);
    }
}

TEST_F(PipelineRun, ChainThatCannotBeBuiltFailsBeforeReading) {
    RecordingReporter boxes;
    currentSettings.volumeDb = -3;
    // A sample format the filter graph cannot take.
    input->description()->sampleFormat = AV_SAMPLE_FMT_NONE;
    OutputHolder holder;
    holder.create(input, dir.file("bad.wav"), &context);
    ASSERT_TRUE(holder.opened());
    Pipeline pipeline;
    EXPECT_EQ(pipeline.build(&sources, input, holder.output(), &context), 0);
    EXPECT_EQ(pipeline.run(), Pipeline::Failed);
    EXPECT_EQ(context.bytePosition, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Could not allocate the new filter!");
    EXPECT_TRUE(boxes.boxes()[0].beep);
}

TEST(PipelineShapes, FramesOfAnotherChannelCountFailTheRunNamingTheFile) {
    // One second of stereo, then one of mono, in one ADTS stream: the decoder
    // changes its channel count half way.
    TempDir dir;
    const std::string stereo = dir.file("a.aac"), mono = dir.file("b.aac"), both = dir.file("both.aac");
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-ac", "2", "-c:a", "aac", stereo}));
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-ac", "1", "-c:a", "aac", mono}));
    std::vector<uint8_t> bytes = readFile(stereo), tail = readFile(mono);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    writeFile(both, bytes);

    SourceList sources;
    ASSERT_TRUE(sources.open(both));
    IInput* input = sources.stream(0, 0);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->description()->channels, 2);
    stereoWavSettings(input);
    const std::string out = dir.file("out.wav");
    PipelineContext context;
    RecordingReporter boxes;
    int result;
    {
        OutputHolder holder;
        holder.create(input, out, &context);
        ASSERT_TRUE(holder.opened());
        Pipeline pipeline;
        ASSERT_EQ(pipeline.build(&sources, input, holder.output(), &context), 1);
        result = pipeline.run();
    }
    currentSettings.clear();
    // The mono second cannot join a stereo output: no silent loss.
    EXPECT_EQ(result, Pipeline::Failed);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Audio of another layout, rate or sample format in " + both + "!");
}

}  // namespace
