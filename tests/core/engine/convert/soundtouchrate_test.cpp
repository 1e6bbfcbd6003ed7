// The stretch stage against one SoundTouch of all the channels, called here
// directly with the settings the program uses: same length, same samples
// but for float rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <soundtouch/SoundTouch.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "engine/convert/ReSample.h"
#include "engine/convert/SoundTouchRate.h"
#include "engine/common/PipelineContext.h"
#include "engine/common/TranscodeSettings.h"
#include "support/DescribedInput.h"
#include "support/ProcessorCounts.h"

namespace {

constexpr int rate = 48000;

// Stands in for the resampler: keeps what the stretch hands on.
class Collector : public ReSample {
public:
    explicit Collector(PipelineContext* context) : ReSample(context), context(context) {}
    int open(IInput*, IOutput*, PipelineContext*) override { return 1; }
    int process() override {
        const AVFrame* frame = context->currentFrame;
        if (frame->nb_samples == 0 && context->graphState == PipelineContext::graphDrained) {
            ++ends;
            return 1;
        }
        const float* p = reinterpret_cast<const float*>(frame->data[0]);
        samples.insert(samples.end(), p, p + static_cast<size_t>(frame->nb_samples) * frame->ch_layout.nb_channels);
        return result;
    }
    std::vector<float> samples;
    int ends = 0;
    int result = 1;  // of every frame with samples

private:
    PipelineContext* context;
};

// A tone of its own on each channel, with some noise so that the stretch
// has more than a sine to line up.
std::vector<float> signal(int channels, int frames) {
    std::vector<float> x(static_cast<size_t>(channels) * frames);
    uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double n = static_cast<double>(noise >> 8) / (1 << 24) - 0.5;
            x[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(0.4 * std::sin(2 * M_PI * (220.0 + 110 * c) * i / rate) + 0.2 * n);
        }
    }
    return x;
}

// Fills an unreferenced frame with `samples` interleaved samples per channel from `from`.
bool fillFrame(AVFrame* frame, const float* from, int samples, int channels) {
    frame->nb_samples = samples;
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = rate;
    av_channel_layout_default(&frame->ch_layout, channels);
    if (av_frame_get_buffer(frame, 0) != 0) return false;
    std::copy_n(from, static_cast<size_t>(samples) * channels, reinterpret_cast<float*>(frame->data[0]));
    return true;
}

// What one SoundTouch of all the channels makes of the same frames.
std::vector<float> reference(const std::vector<float>& x, int channels, int chunk, double factor) {
    soundtouch::SoundTouch s;
    s.setSampleRate(rate);
    s.setChannels(static_cast<unsigned>(channels));
    s.setTempoChange(0.0);
    s.setPitchSemiTones(0);
    s.setRate(factor);
    s.setSetting(SETTING_USE_QUICKSEEK, 0);
    s.setSetting(SETTING_USE_AA_FILTER, 1);
    std::vector<float> out, part(static_cast<size_t>(4096) * channels);
    auto receive = [&] {
        while (const unsigned n = s.receiveSamples(part.data(), 4096)) out.insert(out.end(), part.begin(), part.begin() + n * channels);
    };
    const int frames = static_cast<int>(x.size()) / channels;
    for (int at = 0; at < frames; at += chunk) {
        s.putSamples(x.data() + static_cast<size_t>(at) * channels, static_cast<unsigned>(std::min(chunk, frames - at)));
        receive();
    }
    s.flush();
    receive();
    return out;
}

// The stage's output for the frames, handed to it as the filter stage does.
std::vector<float> stretched(const std::vector<float>& x, int channels, int chunk, double factor, int* ends) {
    currentSettings.clear();
    currentSettings.stretchFactor = factor;
    PipelineContext context;
    context.filteredFrame = av_frame_alloc();
    Collector collector(&context);
    std::vector<float> out;
    {
        SoundTouchRate stage(&collector, &context);
        DescribedInput input(channels, 0, rate);
        EXPECT_EQ(stage.open(&input, nullptr, &context), 1);
        AVFrame* frame = av_frame_alloc();
        const int frames = static_cast<int>(x.size()) / channels;
        for (int at = 0; at < frames; at += chunk) {
            EXPECT_TRUE(fillFrame(frame, x.data() + static_cast<size_t>(at) * channels, std::min(chunk, frames - at),
                                  channels));
            context.currentFrame = frame;
            EXPECT_EQ(stage.process(), 1);
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        context.graphState = PipelineContext::graphDrained;
        av_frame_unref(context.filteredFrame);
        context.currentFrame = context.filteredFrame;
        EXPECT_EQ(stage.process(), 1);
        // The end reaches the next stage once.
        EXPECT_EQ(stage.process(), 1);
    }
    av_frame_free(&context.filteredFrame);
    currentSettings.clear();
    *ends = collector.ends;
    return collector.samples;
}

double differenceDb(const std::vector<float>& a, const std::vector<float>& b) {
    double signal = 0, difference = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        signal += static_cast<double>(a[i]) * a[i];
        difference += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    }
    return 10 * std::log10(difference / signal + 1e-30);
}

TEST(SoundTouchRate, EqualsOneSoundTouchOfAllChannels) {
    struct Case {
        const char* name;
        int channels;
        int frames;
        int chunk;  // samples per channel of each frame handed in
        double factor;
    } cases[] = {
        {"mono", 1, 3 * 192000, 4096, 24.0 / 25},
        {"stereo", 2, 4 * 96000, 1536, 25.0 / 24},
        {"5.1", 6, 10 * 32000, 1024, 24.0 / 25},
        {"7.1", 8, 10 * 24000, 2048, 23976.0 / 24000},
        // Neither a whole number of batches in nor out, nor of frames.
        {"5.1, uneven length", 6, 7 * 32000 + 1001, 1536, 25.0 / 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = signal(c.channels, c.frames);
        int ends = 0;
        const std::vector<float> ours = stretched(x, c.channels, c.chunk, c.factor, &ends);
        const std::vector<float> theirs = reference(x, c.channels, c.chunk, c.factor);
        EXPECT_EQ(ends, 1);
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_NEAR(static_cast<double>(ours.size() / c.channels), c.frames / c.factor, 1.0);
        EXPECT_LT(differenceDb(theirs, ours), -100);
    }
}

// The channels are stretched side by side on a thread each, as far as there
// are processors: what comes out does not depend on how many there are.
TEST(SoundTouchRate, TheSameOnAnyNumberOfProcessors) {
    const int channels = 8, frames = 2 * 48000 + 1001, chunk = 1536;
    const double factor = 25.0 / 24;
    const std::vector<float> x = signal(channels, frames);
    const std::vector<float> theirs = reference(x, channels, chunk, factor);
    for (const int cpus : processorCounts()) {
        SCOPED_TRACE(std::to_string(cpus) + " processors");
        av_cpu_force_count(cpus);
        int ends = 0;
        const std::vector<float> ours = stretched(x, channels, chunk, factor, &ends);
        EXPECT_EQ(ends, 1);
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_LT(differenceDb(theirs, ours), -100);
    }
    av_cpu_force_count(0);
}

// A run that fails after the stage, or is cancelled, ends with a batch still
// being stretched: the stage goes at once, its threads with it.
TEST(SoundTouchRate, GoesMidRun) {
    struct Case {
        const char* name;
        int nextResult;  // of every frame the stage hands on
        int frames;      // handed in before the stage goes, 1024 each
    } cases[] = {{"the next stage fails", -1, 1000}, {"cancelled", 1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        currentSettings.clear();
        currentSettings.stretchFactor = 24.0 / 25;
        PipelineContext context;
        context.filteredFrame = av_frame_alloc();
        Collector collector(&context);
        collector.result = c.nextResult;
        {
            SoundTouchRate stage(&collector, &context);
            DescribedInput input(6, 0, rate);
            ASSERT_EQ(stage.open(&input, nullptr, &context), 1);
            const std::vector<float> x = signal(6, 1024);
            AVFrame* frame = av_frame_alloc();
            int result = 1;
            for (int i = 0; i < c.frames && result >= 0; ++i) {
                ASSERT_TRUE(fillFrame(frame, x.data(), 1024, 6));
                context.currentFrame = frame;
                result = stage.process();
                av_frame_unref(frame);
            }
            av_frame_free(&frame);
            EXPECT_EQ(result < 0, c.nextResult < 0);
        }
        av_frame_free(&context.filteredFrame);
        currentSettings.clear();
    }
}

}  // namespace
