// The DTS conversion stage: blocks of 512, the silent fill of the last one,
// the closing frame, and the layouts and settings it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "engine/convert/DtsReSample.h"
#include "engine/common/IInput.h"
#include "engine/common/OutputType.h"
#include "engine/common/PipelineContext.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "support/DescribedInput.h"
#include "support/TestFiles.h"

namespace {

// Clears the global currentSettings first, so no field from an earlier case or test carries over.
// Samples are 32-bit integers and the output type is DTS.
void settingsFor(int channels, uint64_t layout, int rate, int bitRate) {
    currentSettings.clear();
    currentSettings.outputType = OutputType::DTS;
    currentSettings.channels = channels;
    currentSettings.channelLayout = layout;
    currentSettings.sampleRate = rate;
    currentSettings.bitRate = bitRate;
    currentSettings.sampleFormat = AV_SAMPLE_FMT_S32;
}

class DtsStage : public ::testing::Test {
protected:
    // The fixture file may fail to open; TearDown closes it only if it is non-null.
    void SetUp() override { file = std::fopen(dir.file("out.dts").c_str(), "wb"); }
    void TearDown() override {
        if (file) std::fclose(file);
        currentSettings.clear();
    }
    // Flushes first so that bytes still buffered in the stream reach the file being read.
    std::vector<uint8_t> written() {
        std::fflush(file);
        return readFile(dir.file("out.dts"));
    }
    // Hands the stage frames of n stereo samples each, then the end.
    static void run(DtsReSample& stage, PipelineContext& context, const std::vector<int>& frames) {
        AVFrame* frame = av_frame_alloc();
        for (int n : frames) {
            frame->nb_samples = n;
            frame->format = AV_SAMPLE_FMT_S16;
            frame->sample_rate = 48000;
            av_channel_layout_default(&frame->ch_layout, 2);
            // av_frame_get_buffer needs nb_samples, format and layout set beforehand, which is why
            // they are assigned on each pass.
            ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
            av_samples_set_silence(frame->extended_data, 0, n, 2, AV_SAMPLE_FMT_S16);
            context.currentFrame = frame;
            EXPECT_EQ(stage.process(), 0);
            // Unreferencing frees the buffer, so the next pass allocates one sized for its own
            // sample count.
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        context.endOfInput = 1;
        // End of input is signalled with endOfInput set and no current frame.
        context.currentFrame = nullptr;
        EXPECT_EQ(stage.process(), 1);
        // Nothing reaches the encoder after its closing frame.
        EXPECT_EQ(stage.process(), 1);
    }

    TempDir dir;
    std::FILE* file = nullptr;
    PipelineContext context;
};

// 1000 samples make one 512-sample block plus 488 padded with silence to 512: two data frames and
// the closing one, with samplesDone at 1024. 600 + 424 is exactly two blocks. Each frame is 768000
// / 8 × 512 / 48000 = 1024 bytes.
TEST_F(DtsStage, BlocksAndClosingFrame) {
    struct Case {
        const char* name;
        std::vector<int> frames;
        int encodedFrames;  // data frames plus the closing frame
        int64_t samplesDone;
    } cases[] = {
        {"1000 samples: a full block, a filled one", {1000}, 3, 1024},
        {"exactly two blocks", {600, 424}, 3, 1024},
        {"empty stream: the closing frame alone", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file, apart from the fixture's out.dts.
        std::FILE* f = std::fopen(dir.file("case.dts").c_str(), "wb");
        PipelineContext ctx;
        ctx.outputHandle = f;
        settingsFor(2, AV_CH_LAYOUT_STEREO, 48000, 768000);
        DescribedInput input(2, AV_CH_LAYOUT_STEREO, 48000);
        {
            DtsReSample stage;
            ASSERT_EQ(stage.open(&input, nullptr, &ctx), 1);
            run(stage, ctx, c.frames);
        }
        std::fclose(f);
        EXPECT_EQ(ctx.samplesDone, c.samplesDone);
        // 768000 bit/s at 48000 Hz: 1024 bytes a frame.
        EXPECT_EQ(readFile(dir.file("case.dts")).size(), 1024u * c.encodedFrames);
    }
}

// 7.1 fails with AVERROR_PATCHWELCOME, while an unaccepted rate or a zero bit rate fails with -1;
// in each case open writes nothing.
TEST_F(DtsStage, RefusedSettingsFailTheOpen) {
    struct Case {
        const char* name;
        int channels;
        uint64_t layout;
        int rate, bitRate, expected;
    } cases[] = {
        {"7.1", 8, AV_CH_LAYOUT_7POINT1, 48000, 768000, AVERROR_PATCHWELCOME},
        {"rate the encoder does not take", 2, AV_CH_LAYOUT_STEREO, 96000, 768000, -1},
        {"no bit rate", 2, AV_CH_LAYOUT_STEREO, 48000, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settingsFor(c.channels, c.layout, c.rate, c.bitRate);
        // Every case shares the fixture file, so the emptiness check covers all cases run up to
        // this point.
        context.outputHandle = file;
        DescribedInput input(c.channels, c.layout, 48000);
        DtsReSample stage;
        EXPECT_EQ(stage.open(&input, nullptr, &context), c.expected);
        EXPECT_TRUE(written().empty());
    }
}

TEST_F(DtsStage, CancelledRunReleasesTheEncoder) {
    // A run that never reaches the end: the destructor frees the encoder
    // state (the leak checker would see it otherwise) and writes nothing more.
    settingsFor(6, AV_CH_LAYOUT_5POINT1_BACK, 48000, 1509000);
    context.outputHandle = file;
    DescribedInput input(6, AV_CH_LAYOUT_5POINT1_BACK, 48000);
    {
        DtsReSample stage;
        ASSERT_EQ(stage.open(&input, nullptr, &context), 1);
    }
    EXPECT_TRUE(written().empty());
}

}  // namespace
