#pragma once
// Converts and encodes for the AC-3 output. The encoder's transform overlaps
// each frame with the last 256 samples of the one before, so a decoder gives
// every frame 256 samples late: a first frame of silence ending with the
// first 256 samples primes it and is not written, and at least 256 samples
// of silence follow the last sample. Decoded, the output starts with the
// first input sample and holds every one; the first 256 miss the overlap of
// the dropped frame, so they are close but not exact.
#include "engine/convert/IReSample.h"

class Ac3ReSample : public IReSample {
public:
    int open(IInput* input, IOutput* output, PipelineContext* context) override;

protected:
    int endSilence() const override { return overlap; }

private:
    int overlap = 0;
};
