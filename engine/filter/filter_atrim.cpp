/*
 * Builds the atrim node, which drops a counted number of samples from the start.
 */
#include "engine/filter/filter_atrim.h"

#include <cstdlib>
#include <string>

int64_t filter_atrim::cutSamples(int delayMs, int sampleRate) {
    const int64_t ms = std::llabs(static_cast<int64_t>(delayMs));
    // Adding 500 before the division rounds to the nearest sample: 10 ms at 44100 Hz gives (441000
    // + 500) / 1000 = 441.
    return (ms * sampleRate + 500) / 1000;
}

std::string filter_atrim::options() const { return "start_sample=" + std::to_string(samples); }

AVFilterContext* filter_atrim::create(AVFilterGraph* graph) {
    return createFilter(graph, "atrim", options().c_str());
}
