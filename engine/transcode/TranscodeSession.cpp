#include "engine/transcode/TranscodeSession.h"

#include <sys/stat.h>

#include "engine/input/SourceList.h"
#include "engine/output/OutputHolder.h"
#include "engine/rawstream/ProbeKind.h"
#include "engine/rawstream/RawStreamProbe.h"
#include "engine/rawstream/Splitting.h"
#include "engine/transcode/Pipeline.h"
#include "engine/transcode/TranscodeChoices.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/Reporter.h"

TranscodeSession::TranscodeSession() = default;

TranscodeSession::~TranscodeSession() {
    release();
    removeTemporaryFile();
}

void TranscodeSession::release() {
    input_ = nullptr;
    outputHolder_.reset();
    sourceList_.reset();
    pipeline_.reset();
}

void TranscodeSession::removeTemporaryFile() {
    if (splitter_) splitter_->removeOutput();
}

int TranscodeSession::probeRawInput(const std::string& path) { return probeRawStream(path); }

bool TranscodeSession::claimOutputs() {
    const std::vector<std::string> paths = runOutputFiles(currentSettings, outputPath);
    madeOutputs_.reserve(paths.size());
    for (const std::string& path : paths) {
        madeOutputs_.emplace_back();
        if (!claimOutputPath(path, &madeOutputs_.back())) {
            reportFailure("Create audio file error");
            return false;
        }
    }
    return true;
}

bool TranscodeSession::outputsClearOfInputs() const {
    for (const auto& file : sourceList_->files)
        if (writesOverInput(currentSettings, file->path, outputPath)) {
            reportFailure("An output file is one of the input files");
            return false;
        }
    return true;
}

bool TranscodeSession::splitPass(Hooks& hooks) {
    splitter_.reset(Splitting::create());
    if (!splitter_) return false;
    hooks.splitStarting(*splitter_);
    const bool opened = splitter_->openForSplit(inputPath) != nullptr;
    const bool split = opened && splitter_->split();
    hooks.splitEnded();
    splitter_->close();
    if (!split) return false;  // the splitter has reported it and removed its file
    inputPath = splitter_->outputPath();
    tempFileMade_ = true;
    struct stat st;
    if (::stat(inputPath.c_str(), &st) != 0) {
        reportFailure("Cannot open input file");
        return false;
    }
    hooks.progressTotal(static_cast<uint64_t>(st.st_size));
    return true;
}

TranscodeSession::Outcome TranscodeSession::runSteps(Hooks& hooks) {
    if (writesOverInput(currentSettings, inputPath, outputPath)) {
        reportFailure("An output file is the input file");
        return Failed;
    }
    // The outputs exist from here on, so the temporary file cannot take one's name.
    if (!claimOutputs()) return Failed;
    const int kind = probeRawInput(inputPath);
    if ((kind == ProbeTrueHDCore || kind == ProbeTrueHDAtomsCore) && !splitPass(hooks)) return Failed;
    hooks.cancelAllowed();

    sourceList_ = std::make_unique<SourceList>();
    if (!sourceList_->open(inputPath) || !outputsClearOfInputs()) return Failed;
    input_ = sourceList_->stream(0, currentSettings.streamSlot);
    if (!input_) {
        reportFailure("The chosen audio stream is not in the input");
        return Failed;
    }
    outputHolder_ = std::make_unique<OutputHolder>();
    outputHolder_->create(input_, outputPath, &context);
    if (!outputHolder_->opened()) return Failed;
    hooks.progressTotal(sourceList_->totalBytes);

    pipeline_ = std::make_unique<Pipeline>();
    hooks.pipelineStarting();
    int result = Pipeline::Failed;
    if (pipeline_->build(sourceList_.get(), input_, outputHolder_->output(), &context)) result = pipeline_->run();
    hooks.pipelineEnded();
    if (result == Pipeline::Finished) return Finished;
    return result == Pipeline::Cancelled ? Cancelled : Failed;
}

void TranscodeSession::endRun(Outcome outcome) {
    removeTemporaryFile();
    if (outcome != Failed) return;
    // A failed run leaves nothing half-written behind: close, then take back what it made.
    release();
    for (MadeFile& made : madeOutputs_) made.remove();
}

TranscodeSession::Outcome TranscodeSession::execute(Hooks& hooks) {
    const Outcome outcome = runSteps(hooks);
    endRun(outcome);
    return outcome;
}
