#include "engine/filter/filter_abuffersink.h"

AVFilterContext* filter_abuffersink::create(AVFilterGraph* graph) {
    return createFilter(graph, "abuffersink", nullptr);
}
