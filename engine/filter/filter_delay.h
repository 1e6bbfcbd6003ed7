#pragma once
// Silence before the stream ("adelay"), the same delay on every channel.
#include "engine/filter/IFilter.h"

class filter_delay : public IFilter {
public:
    filter_delay(int delayMs, int channels) : delayMs(delayMs), channels(channels) {}
    AVFilterContext* create(AVFilterGraph* graph) override;
    std::string options() const;

    int delayMs;
    int channels;
};
