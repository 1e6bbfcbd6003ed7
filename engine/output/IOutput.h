#pragma once
// The sink at the end of a transcode's converter chain.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/common/TranscodeSettings.h"
#include "platform/StagedFile.h"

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
    // Whether audio reached the output: a run cancelled before any did
    // leaves what was at the output's names as it was.
    virtual bool wroteAudio() const;

    // The run's files under their temporary names until it ends; without
    // them an output writes at the names it is given.
    void setStagedFiles(std::vector<StagedFile>* files) { staged = files; }

protected:
    // The file the output named path is written through: the run's staged
    // file of that name, or one made at path itself; null when there is none.
    StagedFile* fileFor(const std::string& path);

    TranscodeSettings* settings;
    PipelineContext* context = nullptr;
    IInput* input;

private:
    std::vector<StagedFile>* staged = nullptr;
    std::deque<StagedFile> own;  // a deque: what an output holds of it stays where it is
};
