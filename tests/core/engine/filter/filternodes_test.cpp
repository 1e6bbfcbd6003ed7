// The nodes of the filter graph: their option strings, and a node FFmpeg
// refuses.
#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/samplefmt.h>
}

#include "engine/filter/filter_abuffersink.h"
#include "engine/filter/filter_aformat.h"
#include "engine/filter/filter_atrim.h"
#include "engine/filter/filter_buffer.h"
#include "engine/filter/filter_delay.h"
#include "engine/filter/filter_volume.h"
#include "support/RecordingReporter.h"

namespace {

// Each case pairs the option text a node builds for its FFmpeg filter with the exact text
// expected, so any change to option order, spelling or number formatting fails here.
TEST(FilterNodes, OptionStrings) {
    struct Case {
        std::string actual, expected;
    } cases[] = {
        {filter_buffer(6, 0x60F, 48000, AV_SAMPLE_FMT_S16).options(),
         "time_base=1/48000:sample_rate=48000:sample_fmt=s16:channel_layout=5.1(side)"},
        // No layout from the decoder: the default one for the channel count.
        {filter_buffer(2, 0, 44100, AV_SAMPLE_FMT_FLTP).options(),
         "time_base=1/44100:sample_rate=44100:sample_fmt=fltp:channel_layout=stereo"},
        {filter_aformat(6, 0x60F, 48000).options(), "sample_fmts=flt:sample_rates=48000:channel_layouts=5.1(side)"},
        {filter_volume(-3.5f).options(), "volume=-3.50dB:precision=float:replaygain=ignore"},
        {filter_delay(500, 6).options(), "delays=500|500|500|500|500|500"},
        {filter_delay(2147483647, 1).options(), "delays=2147483647"},
        {filter_atrim(24000).options(), "start_sample=24000"},
    };
    // A failure prints both strings but not which case failed, so the expected text is what
    // identifies the case.
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// cutSamples turns a negative delay in milliseconds into a count of samples to cut, rounded to the
// nearest: -333 ms at 44100 Hz is 14685.3, giving 14685, and -7 ms is 308.7, giving 309.
TEST(FilterNodes, StartCutRoundsToTheNearestSample) {
    struct Case {
        int delayMs, rate;
        int64_t samples;
    } cases[] = {{-500, 48000, 24000}, {-333, 44100, 14685}, {-7, 44100, 309}, {-1, 8000, 8},
                 {-2147483647 - 1, 192000, 412316860416}};
    // The last case is the most negative int at 192000 Hz: 2147483648 × 192 = 412316860416
    // samples, so the result must be worked out in 64 bits. The delay is streamed on failure to
    // tell the cases apart.
    for (const Case& c : cases) EXPECT_EQ(filter_atrim::cutSamples(c.delayMs, c.rate), c.samples) << c.delayMs;
}

// Every node type must build its FFmpeg filter in one shared graph, returning a non-null context
// and storing it in filterContext.
TEST(FilterNodes, EveryNodeCreatesInAGraph) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    filter_buffer source(2, 0x3, 48000, AV_SAMPLE_FMT_S16);
    filter_aformat format(2, 0x3, 48000);
    filter_volume volume(-6);
    filter_delay delay(20, 2);
    filter_atrim trim(480);
    filter_abuffersink sink;
    // Going through IFilter checks that create and filterContext work through the base interface
    // for each node type.
    for (IFilter* node : std::initializer_list<IFilter*>{&source, &format, &volume, &delay, &trim, &sink}) {
        EXPECT_NE(node->create(graph), nullptr);
        EXPECT_EQ(node->filterContext != nullptr, true);
    }
    // avfilter_graph_free also frees every filter context created in the graph, so the nodes'
    // filterContext pointers dangle after this line.
    avfilter_graph_free(&graph);
}

// A node FFmpeg refuses must return null, leave filterContext null, and raise exactly one box with
// the beep set.
TEST(FilterNodes, RefusedNodeIsReportedWithBeep) {
    // The recorder exists before create is called, so the refusal's box is collected in it.
    RecordingReporter boxes;
    AVFilterGraph* graph = avfilter_graph_alloc();
    // No sample format that FFmpeg knows.
    filter_buffer source(2, 0x3, 48000, AV_SAMPLE_FMT_NONE);
    EXPECT_EQ(source.create(graph), nullptr);
    EXPECT_EQ(source.filterContext, nullptr);
    // ASSERT stops the test before boxes()[0] is indexed when no box was raised.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Could not allocate the new filter!");
    EXPECT_TRUE(boxes.boxes()[0].beep);
    avfilter_graph_free(&graph);
}

}  // namespace
