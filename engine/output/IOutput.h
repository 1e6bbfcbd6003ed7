#pragma once
// The sink at the end of a transcode's converter chain.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/common/TranscodeSettings.h"

class IInput;
struct PipelineContext;

class IOutput {
public:
    explicit IOutput(IInput* input) : settings(&currentSettings), input(input) {}
    virtual ~IOutput() = default;
    IOutput(const IOutput&) = delete;
    IOutput& operator=(const IOutput&) = delete;

    // 1 when ready; a negative code after a failure it has reported.
    virtual int open(const std::string& path, PipelineContext* context) = 0;
    // Bytes for the raw outputs (the muxed ones take packets through the
    // context). 1, or a negative code once a write failed (reported once).
    virtual int write(const uint8_t* data, size_t byteCount) = 0;
    // Ends the file; 1, or a negative code when anything written was lost.
    virtual int finish() = 0;

protected:
    TranscodeSettings* settings;
    PipelineContext* context = nullptr;
    IInput* input;
};
