/*
 * Creates an atrim node without options and then sets its start and duration through the option
 * API, reporting a failure the way initFailed does.
 */
#include "engine/filter_atrim.h"

#include <cstdint>

#include "platform/Reporter.h"

extern "C" {
#include <libavutil/opt.h>
}

AVFilterContext* filter_atrim::create(AVFilterGraph* graph) {
    AVFilterContext* context = createFilter(graph, "atrim", nullptr);
    if (!context) return nullptr;
    // The duration is set to the largest int64 and the start to 0. If either option fails,
    // filterContext is dropped and the instance stays with the graph.
    if (av_opt_set_int(context, "durationi", INT64_MAX, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set_int(context, "starti", 0, AV_OPT_SEARCH_CHILDREN) < 0) {
        reportLine("Could not initialize the %s filter.\n", "atrim");
        reportBox("Could not allocate the new filter!", true);
        filterContext = nullptr;
        return nullptr;
    }
    return context;
}
