#include "engine/filter/filter_atrim.h"

#include <cstdint>

extern "C" {
#include <libavutil/opt.h>
}

AVFilterContext* filter_atrim::create(AVFilterGraph* graph) {
    AVFilterContext* context = createFilter(graph, "atrim", nullptr);
    if (!context) return nullptr;
    if (av_opt_set_int(context, "durationi", INT64_MAX, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set_int(context, "starti", 0, AV_OPT_SEARCH_CHILDREN) < 0)
        return initFailed("atrim");
    return context;
}
