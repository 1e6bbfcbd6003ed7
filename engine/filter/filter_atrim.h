#pragma once
// Drops the first samples of the stream ("atrim"): the start cut of a
// negative delay. It counts the samples that reach it rather than reading
// timestamps, so the cut is exact whatever time the stream starts at and
// across the clips of a playlist.
#include <cstdint>

#include "engine/filter/IFilter.h"

class filter_atrim : public IFilter {
public:
    explicit filter_atrim(int64_t samples) : samples(samples) {}
    AVFilterContext* create(AVFilterGraph* graph) override;
    std::string options() const;

    // Samples a cut of |delayMs| milliseconds takes at the rate, rounded to
    // the nearest sample.
    static int64_t cutSamples(int delayMs, int sampleRate);

    int64_t samples;
};
