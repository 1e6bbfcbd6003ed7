#pragma once
// The sink at the end of a transcode's converter chain.
#include <cstddef>
#include <cstdint>

#include "engine/common/TranscodeSettings.h"
#include "platform/files/OutputSet.h"

class IInput;
struct PipelineContext;

class IOutput {
public:
    explicit IOutput(IInput* input) : settings(&currentSettings), input(input) {}
    virtual ~IOutput() = default;
    IOutput(const IOutput&) = delete;
    IOutput& operator=(const IOutput&) = delete;

    // 1 when ready; a negative code after a failure it has reported. The
    // output writes into files, the run's outputs in the order the run
    // named them (one per channel for the per-channel type), and closes them.
    virtual int open(OutputSet& files, PipelineContext* context) = 0;
    // Bytes for the raw outputs (the muxed ones take packets through the
    // context). 1, or a negative code once a write failed (reported once).
    virtual int write(const uint8_t* data, size_t byteCount) = 0;
    // Ends the file; 1, or a negative code when anything written was lost.
    virtual int finish() = 0;
    // Whether audio reached the output: a run cancelled before any did
    // leaves what was at the output's names as it was.
    virtual bool wroteAudio() const;

protected:
    TranscodeSettings* settings;
    PipelineContext* context = nullptr;
    IInput* input;
};
