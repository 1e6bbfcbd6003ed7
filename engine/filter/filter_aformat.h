#pragma once
// Fixes what comes out of the graph ("aformat"): packed float in the
// stream's layout and rate.
#include "engine/filter/IFilter.h"

class filter_aformat : public IFilter {
public:
    filter_aformat(int channels, uint64_t channelLayout, int sampleRate);
    AVFilterContext* create(AVFilterGraph* graph) override;
    std::string options() const;

    int channels;
    uint64_t channelLayout;
    int sampleRate;
    int sampleFormat;
};
