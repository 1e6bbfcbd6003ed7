#pragma once
// One node of the filter graph: knows its FFmpeg filter and its options.
#include <cstdint>
#include <string>

struct AVFilterContext;
struct AVFilterGraph;

class IFilter {
public:
    virtual ~IFilter() = default;
    // The node's instance in the graph, or null after a reported failure.
    virtual AVFilterContext* create(AVFilterGraph* graph) = 0;

    AVFilterContext* filterContext = nullptr;

protected:
    AVFilterContext* createFilter(AVFilterGraph* graph, const char* name, const char* options);
};

// FFmpeg's text for a layout mask, the default layout when the mask is 0.
std::string layoutText(uint64_t mask, int channels);
