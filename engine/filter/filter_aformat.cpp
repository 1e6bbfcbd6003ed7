/*
 * Builds the aformat node, which pins the graph's output to packed float at the given rate and
 * layout through one option string.
 */
#include "engine/filter/filter_aformat.h"

#include <cstdio>

extern "C" {
#include <libavutil/samplefmt.h>
}

filter_aformat::filter_aformat(int channels, uint64_t channelLayout, int sampleRate)
    : channels(channels), channelLayout(channelLayout), sampleRate(sampleRate), sampleFormat(AV_SAMPLE_FMT_FLT) {}

std::string filter_aformat::options() const {
    char text[1024];
    // For 2 channels with mask 0 at 48000 Hz this gives
    // sample_fmts=flt:sample_rates=48000:channel_layouts=stereo.
    std::snprintf(text, sizeof text, "sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                  av_get_sample_fmt_name(static_cast<AVSampleFormat>(sampleFormat)), sampleRate,
                  layoutOptionText(channelLayout, channels).c_str());
    return text;
}

AVFilterContext* filter_aformat::create(AVFilterGraph* graph) {
    return createFilter(graph, "aformat", options().c_str());
}
