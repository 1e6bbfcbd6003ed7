#pragma once
// Converts to interleaved 32-bit samples, cuts them into blocks of 512 per
// channel and encodes each with the DTS core encoder straight into the raw
// output file; at the end the last block is filled with silence and the
// encoder's closing frame follows.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/convert/IReSample.h"

class dcaenc;
struct DcaencContext;

class DtsReSample : public IReSample {
public:
    DtsReSample();
    ~DtsReSample() override;
    int open(IInput* input, IOutput* output, PipelineContext* context) override;
    int encode(int samples) override;
    int flush() override;

    static constexpr int blockSamples = 512;

    struct Arrangement {
        uint64_t mask;
        int channels;
        int amode;
        int flags;
    };
    // The row for a layout mask, null when the encoder cannot take it.
    static const Arrangement* arrangement(uint64_t mask);

private:
    int writeFrame(int32_t bytes);
    int blockSize() const override { return blockSamples; }

    std::unique_ptr<dcaenc> encoder;
    DcaencContext* encoderContext = nullptr;
    std::vector<int32_t> blockBuffer;
    std::vector<int32_t> reorderedBuffer;
    std::vector<uint8_t> frameBuffer;
};
