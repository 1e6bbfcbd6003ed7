#include "engine/filter/filter_abuffersink.h"

// By default the sink takes only layouts with speakers, and a count without
// one (9 to 15 channels from a WAV without a mask) could not reach it; the
// aformat node before it already fixes the stream's own layout.
AVFilterContext* filter_abuffersink::create(AVFilterGraph* graph) {
    return createFilter(graph, "abuffersink", "all_channel_counts=1");
}
