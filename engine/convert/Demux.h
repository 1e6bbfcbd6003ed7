#pragma once
// Copies every packet of the chosen stream to the output unchanged.
#include "engine/convert/IConver.h"

class Demux : public IConver {
public:
    explicit Demux(PipelineContext* context) : context(context) {}
    int open(IInput* input, IOutput* output, PipelineContext* context) override;
    int process() override;

protected:
    PipelineContext* context;
    IInput* input = nullptr;
    IOutput* output = nullptr;
};
