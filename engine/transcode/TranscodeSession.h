#pragma once
// One transcode from input path to finished output, as the transcode job runs
// it on its worker thread: probe of a raw stream, split pass for TrueHD with
// an AC-3 core, input list, output, pipeline. What a job shows on the way
// (timers, status texts, Cancel, the bar) comes through Hooks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/PipelineContext.h"
#include "platform/files/OutputSet.h"

class IInput;
class OutputHolder;
class Pipeline;
class SourceList;
class Splitting;

class TranscodeSession {
public:
    enum Outcome { Failed = -1, Cancelled = 0, Finished = 1 };

    class Hooks {
    public:
        virtual ~Hooks() = default;
        virtual void splitStarting(Splitting&) {}  // the pass cannot be cancelled
        virtual void splitEnded() {}
        virtual void cancelAllowed() {}
        virtual void progressTotal(uint64_t) {}    // bytes of the input about to be read
        virtual void pipelineStarting() {}
        virtual void pipelineEnded() {}
    };

    std::string inputPath;   // after a split pass, the temporary file's ("/proc/self/fd/N")
    // How the run's lines name a file for the user, given its path; the path
    // itself when unset. Lines name the split pass's file as the input.
    std::function<std::string(const std::string&)> nameOf;
    std::string outputPath;
    PipelineContext context;  // exists for the whole life of the run: Cancel writes it

    TranscodeSession();
    // release, then removeTemporaryFile.
    ~TranscodeSession();
    TranscodeSession(const TranscodeSession&) = delete;
    TranscodeSession& operator=(const TranscodeSession&) = delete;

    // Runs once, with currentSettings as the prepare step left them. The
    // outputs are written under temporary names and take their own names
    // when the run ends, also when it was cancelled after audio reached
    // them (it keeps what it wrote); a failed run, or one cancelled before
    // that, deletes them and leaves the files that were there as they were.
    // The temporary split file is deleted at the end.
    Outcome execute(Hooks& hooks);
    // From another thread, with Cancel: where the outputs would wait for
    // another run's to take their names, they give up and keep what they had.
    void giveUpWaiting() { outputs_.abandonWait(); }

    // Closes the output, then the input list, then frees the pipeline.
    void release();
    // Deletes the temporary split file if it is still the one the run made
    // (the input list may have held it open at the end of the run).
    void removeTemporaryFile();

    IInput* input() const { return input_; }
    // The lines the run's log has of what it passed over (packets skipped, an
    // input that ended early); empty when it passed over nothing.
    const std::vector<std::string>& damageLines() const { return damageLines_; }
    bool madeTemporaryFile() const { return tempFileMade_; }

    // ProbeKind of a raw TrueHD/MLP/AC-3 input by its name; -1 for any other file.
    static int probeRawInput(const std::string& path);

private:
    Outcome runSteps(Hooks& hooks);
    bool stageOutputs();
    bool putOutputsInPlace();
    bool outputsClearOfInputs() const;
    std::string scratchFolder() const;
    bool splitPass(Hooks& hooks);
    Outcome endRun(Outcome outcome);

    bool tempFileMade_ = false;
    OutputSet outputs_;
    IInput* input_ = nullptr;
    // The split pass's; kept to the end, so the job's timer can still read it
    // and it can delete its temporary file.
    std::unique_ptr<Splitting> splitter_;
    std::unique_ptr<SourceList> sourceList_;
    std::unique_ptr<OutputHolder> outputHolder_;
    std::unique_ptr<Pipeline> pipeline_;
    std::vector<std::string> damageLines_;  // kept from the pipeline, which release() frees
};
