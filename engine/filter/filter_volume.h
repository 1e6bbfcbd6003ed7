#pragma once
// Gain in dB ("volume"), computed in float.
#include "engine/filter/IFilter.h"

class filter_volume : public IFilter {
public:
    explicit filter_volume(float volumeDb) : volumeDb(volumeDb) {}
    AVFilterContext* create(AVFilterGraph* graph) override;
    std::string options() const;

    float volumeDb;
};
