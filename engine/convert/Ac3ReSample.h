#pragma once
// Converts and encodes for the AC-3 output, the encoder primed so that the
// output decodes to every input sample in place.
#include "encoders/ac3/Ac3Priming.h"
#include "engine/convert/IReSample.h"

class Ac3ReSample : public IReSample {
public:
    int open(IInput* input, IOutput* output, PipelineContext* context) override;

protected:
    int endSilence() const override { return priming.endSilence; }

private:
    Ac3Priming priming;
};
