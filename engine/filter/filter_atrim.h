#pragma once
// Drops what lies before time 0 ("atrim"): the start cut of a negative delay.
#include "engine/filter/IFilter.h"

class filter_atrim : public IFilter {
public:
    AVFilterContext* create(AVFilterGraph* graph) override;
};
