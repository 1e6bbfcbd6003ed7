#pragma once
// One stage of the transcode chain. The pipeline opens the head once and calls
// its process for every decoded frame or demuxed packet and once more at the
// end of the input; a stage hands its results on to the next one.
//
// Results: open gives 1 when the stage (and everything after it) is ready,
// 0 or a negative code when it is not; a stage that did not open is never
// run. process gives 0 or more when all is well, a negative code when the run
// must end as failed; a copy stage gives 0 for a packet it skipped.
class IInput;
class IOutput;
struct PipelineContext;

class IConver {
public:
    virtual ~IConver() = default;
    virtual int open(IInput* input, IOutput* output, PipelineContext* context);
    virtual int process();
};
