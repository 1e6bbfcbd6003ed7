#pragma once
// One mono WAV file per channel, named after the channel, split from the
// interleaved blocks of the per-channel converter; the headers are filled
// in when the run finishes.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/BlockBuffer.h"
#include "engine/output/IOutput.h"
#include "engine/output/RawFile.h"

class OutWavs : public IOutput {
public:
    explicit OutWavs(IInput* input);
    int open(OutputSet& files, PipelineContext* context) override;
    // Whole frames of interleaved samples: signed 16-bit for 16-bit output,
    // signed 32-bit otherwise.
    int write(const uint8_t* data, size_t byteCount) override;
    int finish() override;

private:
    bool writeChannels(const uint8_t* data, size_t byteCount);
    int fail();

    std::vector<std::unique_ptr<RawFile>> channelFiles;
    BlockBuffer writeBuffer;
    std::vector<uint8_t> channelBlock;
    uint64_t dataSize = 0;  // bytes of samples in each channel file
    bool failed = false;
    size_t failedChannel = SIZE_MAX;  // the file a write failed on, if one did
};
