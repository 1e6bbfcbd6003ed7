/*
 * Builds the abuffer source node from the stream's rate, sample format and layout.
 */
#include "engine/filter/filter_buffer.h"

#include <cstdio>

extern "C" {
#include <libavutil/samplefmt.h>
}

std::string filter_buffer::options() const {
    const char* format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(sampleFormat));
    char text[1024];
    // The time base is one sample at the stream's rate. A format that FFmpeg has no name for goes
    // in as the text none.
    std::snprintf(text, sizeof text, "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", 1, sampleRate,
                  sampleRate, format ? format : "none", layoutOptionText(channelLayout, channels).c_str());
    return text;
}

AVFilterContext* filter_buffer::create(AVFilterGraph* graph) {
    return createFilter(graph, "abuffer", options().c_str());
}
