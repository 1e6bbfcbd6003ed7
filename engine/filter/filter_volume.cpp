/*
 * Builds the volume node from a gain given in dB.
 */
#include "engine/filter/filter_volume.h"

#include <cstdio>

std::string filter_volume::options() const {
    char text[1024];
    // The gain is written with two decimals, so -3.456 becomes -3.46dB; replaygain data in the
    // frames is ignored.
    std::snprintf(text, sizeof text, "volume=%.2fdB:precision=float:replaygain=ignore", static_cast<double>(volumeDb));
    return text;
}

AVFilterContext* filter_volume::create(AVFilterGraph* graph) {
    return createFilter(graph, "volume", options().c_str());
}
