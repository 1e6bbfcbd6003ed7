#pragma once
// The graph's sink ("abuffersink"): filtered frames come out here.
#include "engine/filter/IFilter.h"

class filter_abuffersink : public IFilter {
public:
    AVFilterContext* create(AVFilterGraph* graph) override;
};
