#pragma once
// Head stage of the decoding chain. When the run asks for a stretch, a volume
// change or a delay it runs the decoded frames through an FFmpeg filter graph
// that makes packed float in the stream's layout and rate and applies the
// gain and the delay or the start cut; otherwise it passes everything on.
#include "engine/convert/IConver.h"
#include "engine/filter/IFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

class SoundTouchRate;

class filter : public IConver {
public:
    filter(SoundTouchRate* next, PipelineContext* context) : next(next), context(context) {}
    ~filter() override;
    int open(IInput* input, IOutput* output, PipelineContext* context) override;
    int process() override;

    static bool graphWanted();

private:
    bool addNode(IFilter&& node);
    bool configureGraph();
    void freeGraph();
    int pushFrame();
    int pullFrames();
    int sendEnd();

    SoundTouchRate* next;
    PipelineContext* context;
    IInput* input = nullptr;
    IOutput* output = nullptr;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* nodes[10] = {};
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    bool endOfStreamSeen = false;
    bool endSent = false;
    int nodeCount = 0;
};
