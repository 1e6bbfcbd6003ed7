#pragma once
// Converts into blocks of interleaved PCM for the one-file-per-channel WAV
// output; no FIFO and no encoder.
#include "engine/convert/IReSample.h"

class WavsReSample : public IReSample {
public:
    ~WavsReSample() override;
    int open(IInput* input, IOutput* output, PipelineContext* context) override;
    int process() override;

private:
    // Converts count input samples (none to drain at the end) and writes
    // every block that comes out.
    int convertAndWrite(const uint8_t** in, int count);
    int writeBlock(int samples);
    int capacity = 0;
};
