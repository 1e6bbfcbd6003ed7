#pragma once
// Last stage of the decoding chain: makes the converter kind of the output
// type and hands open and process to it.
#include <memory>

#include "engine/convert/IConver.h"
#include "engine/convert/IReSample.h"

class ReSample : public IConver {
public:
    explicit ReSample(PipelineContext* context) : context(context) {}
    int open(IInput* input, IOutput* output, PipelineContext* context) override;
    int process() override;

    // The kind for an output type; null for the copy types and unknown ones.
    static std::unique_ptr<IReSample> makeKind(int outputType);

private:
    PipelineContext* context;
    IInput* input = nullptr;
    IOutput* output = nullptr;
    std::unique_ptr<IReSample> resampler;
};
