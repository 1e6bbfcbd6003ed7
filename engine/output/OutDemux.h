#pragma once
// Raw copied streams (every packet of the stream, or the DTS core of each
// packet) through a 2 MiB buffer into one file.
#include "platform/BlockBuffer.h"
#include "engine/output/IOutput.h"
#include "engine/output/RawFile.h"

class OutDemux : public IOutput {
public:
    explicit OutDemux(IInput* input);
    int open(OutputSet& files, PipelineContext* context) override;
    int write(const uint8_t* data, size_t byteCount) override;
    int finish() override;
    // The copy stages count no samples: any byte is audio.
    bool wroteAudio() const override { return tookBytes; }

private:
    int fail();

    RawFile outputFile;
    BlockBuffer writeBuffer;
    bool failed = false;
    bool tookBytes = false;
};
