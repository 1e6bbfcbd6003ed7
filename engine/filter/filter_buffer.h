#pragma once
// The graph's source ("abuffer"): frames of the stream go in here.
#include "engine/filter/IFilter.h"

class filter_buffer : public IFilter {
public:
    filter_buffer(int channels, uint64_t channelLayout, int sampleRate, int sampleFormat)
        : channels(channels), channelLayout(channelLayout), sampleRate(sampleRate), sampleFormat(sampleFormat) {}
    AVFilterContext* create(AVFilterGraph* graph) override;
    std::string options() const;

    int channels;
    uint64_t channelLayout;
    int sampleRate;
    int sampleFormat;
};
