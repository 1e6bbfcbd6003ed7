/*
 * Shared helpers for the graph nodes. createFilter allocates the named FFmpeg filter in the graph,
 * initialises it from an option string, reports any failure and keeps the instance in
 * filterContext. layoutOptionText turns a layout mask into the text the nodes' options take.
 */
#include "engine/filter/IFilter.h"

#include "engine/common/ChannelLayouts.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/channel_layout.h>
}

AVFilterContext* IFilter::createFilter(AVFilterGraph* graph, const char* name, const char* options) {
    // The filter's name also serves as the instance name in the graph.
    filterContext = avfilter_graph_alloc_filter(graph, avfilter_get_by_name(name), name);
    if (!filterContext) {
        reportLine("Could not allocate the %s instance.\n", name);
        reportBox("Could not allocate the new instance!", true);
        return nullptr;
    }
    if (avfilter_init_str(filterContext, options) < 0) return initFailed(name);
    return filterContext;
}

AVFilterContext* IFilter::initFailed(const char* name) {
    reportLine("Could not initialize the %s filter.\n", name);
    reportBox("Could not allocate the new filter!", true);
    // The instance stays in the graph and goes with it.
    filterContext = nullptr;
    return nullptr;
}

std::string layoutOptionText(uint64_t mask, int channels) {
    AVChannelLayout layout = {};
    ffmpegChannelLayout(&layout, mask, channels);
    char text[256] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    // A description longer than the 256-byte buffer is cut to fit, and the layout is freed before
    // the text is returned.
    av_channel_layout_uninit(&layout);
    return text;
}
