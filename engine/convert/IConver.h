#pragma once
// One stage of the transcode chain. PipelineContext.h says how a frame, the
// end of the input and a failure travel through the chain.
class IInput;
class IOutput;
struct PipelineContext;

class IConver {
public:
    virtual ~IConver() = default;
    virtual int open(IInput* input, IOutput* output, PipelineContext* context);
    virtual int process();
};
