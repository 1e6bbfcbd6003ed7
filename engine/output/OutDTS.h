#pragma once
// Raw DTS core frames: the DTS conversion stage writes into the file through
// the context's outputHandle; this output creates and ends it.
#include "engine/output/IOutput.h"
#include "engine/output/RawFile.h"

class OutDTS : public IOutput {
public:
    using IOutput::IOutput;
    ~OutDTS() override;
    int open(OutputSet& files, PipelineContext* context) override;
    int write(const uint8_t*, size_t) override { return 1; }
    int finish() override;

private:
    RawFile file;
};
