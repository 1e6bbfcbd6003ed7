#include "engine/transcode/TranscodeSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/output/OutputHolder.h"
#include "engine/transcode/Pipeline.h"
#include "engine/rawstream/ProbeKind.h"
#include "engine/rawstream/RawStreamProbe.h"
#include "engine/input/SourceList.h"
#include "engine/rawstream/Splitting.h"
#include "engine/transcode/TranscodeSettings.h"
#include "platform/Reporter.h"

TranscodeSession::TranscodeSession() = default;

TranscodeSession::~TranscodeSession() {
    // Stages first, then the output and the files they read from.
    pipeline_.reset();
    outputHolder_.reset();
    sourceList_.reset();
    if (tempFileMade_) ::unlink(inputPath.c_str());
}

int TranscodeSession::probeRawInput(const std::string& path) { return probeRawStream(path); }

bool TranscodeSession::splitPass(Hooks& hooks) {
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter) return false;
    hooks.splitStarting(*splitter);
    const bool opened = splitter->openForSplit(inputPath) != nullptr;
    const bool split = opened && splitter->split();
    hooks.splitEnded();
    splitter->close();
    if (!split) return false;  // the splitter has reported it and removed its file
    inputPath = splitter->outputPath();
    tempFileMade_ = true;
    struct stat st;
    if (::stat(inputPath.c_str(), &st) != 0) {
        reportFailure("Cannot open input file");
        return false;
    }
    hooks.progressTotal(static_cast<uint64_t>(st.st_size));
    return true;
}

TranscodeSession::Outcome TranscodeSession::execute(Hooks& hooks) {
    const int kind = probeRawInput(inputPath);
    if ((kind == ProbeTrueHDCore || kind == ProbeTrueHDAtomsCore) && !splitPass(hooks)) return Failed;
    hooks.cancelAllowed();

    sourceList_ = std::make_unique<SourceList>();
    if (!sourceList_->open(inputPath)) return Failed;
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
