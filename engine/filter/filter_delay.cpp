/*
 * Builds the adelay node with the same delay written once per channel.
 */
#include "engine/filter/filter_delay.h"

#include <string>

std::string filter_delay::options() const {
    std::string list = "delays=" + std::to_string(delayMs);
    // 300 ms on 3 channels gives delays=300|300|300.
    for (int i = 1; i < channels; ++i) list += "|" + std::to_string(delayMs);
    return list;
}

AVFilterContext* filter_delay::create(AVFilterGraph* graph) {
    return createFilter(graph, "adelay", options().c_str());
}
