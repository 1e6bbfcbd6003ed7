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
    // Reports an instance that would not take its options; always null.
    AVFilterContext* initFailed(const char* name);
};

// FFmpeg's name of a layout mask for the nodes' options; FFmpeg's default
// layout for the count when the mask is 0 or has another count.
std::string layoutOptionText(uint64_t mask, int channels);
