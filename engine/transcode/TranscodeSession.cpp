#include "engine/transcode/TranscodeSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/common/StreamDescription.h"
#include "engine/input/SourceList.h"
#include "engine/output/OutputHolder.h"
#include "engine/rawstream/ProbeKind.h"
#include "engine/rawstream/RawStreamProbe.h"
#include "engine/rawstream/Splitting.h"
#include "engine/transcode/Pipeline.h"
#include "engine/transcode/TranscodeChoices.h"
#include "engine/transcode/TranscodeOptionLists.h"
#include "engine/common/OutputType.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/PathText.h"
#include "platform/Reporter.h"
#include "platform/SameFile.h"

namespace {

// A line about the outputs names them as the user does (on the page, the Z:\ path).
std::string namingOutputs(const std::string& text, const std::string& outputPath,
                          const std::function<std::string(const std::string&)>& nameOf) {
    if (!nameOf) return text;
    std::vector<std::string> paths = runOutputFiles(currentSettings, outputPath);
    paths.push_back(outputPath);
    return withNamesOf(text, paths, nameOf);
}

}  // namespace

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

bool TranscodeSession::stageOutputs() {
    std::string failure;
    const std::vector<std::string> paths = runOutputFiles(currentSettings, outputPath, &failure);
    // Refused before the split pass, which would take long for nothing.
    if (paths.empty()) {
        reportFailure(namingOutputs(failure, outputPath, nameOf));
        return false;
    }
    // The per-channel files are made beside the name: a device or FIFO has
    // no folder of files beside it.
    if (currentSettings.outputType == WAVS) {
        OutputTarget named;
        if (named.resolve(outputPath, OutputTarget::Use::KindOnly) && named.isStream()) {
            reportFailure(namingOutputs(outputPath, outputPath, nameOf) +
                          " is a device, FIFO or descriptor: the per-channel WAV files are named after the output, "
                          "so it must be a file name");
            return false;
        }
    }
    // Every channel's name is looked at as the output's is: none of them may
    // lead to a device or FIFO either, which is refused before any audio.
    const auto use = currentSettings.outputType == WAVS ? OutputTarget::Use::FileOnly : OutputTarget::Use::Write;
    if (!outputs_.open(paths, use)) {
        reportFailure("Create audio file error: " + namingOutputs(outputs_.failure(), outputPath, nameOf));
        return false;
    }
    return true;
}

bool TranscodeSession::putOutputsInPlace() {
    if (outputs_.commit()) return true;
    reportFailure("Write audio file error: " + namingOutputs(outputs_.failure(), outputPath, nameOf));
    return false;
}

bool TranscodeSession::outputsClearOfInputs() const {
    // Against the files the outputs replace, as their names were resolved.
    for (const auto& file : sourceList_->files) {
        struct stat in;
        if (::stat(file->path.c_str(), &in) != 0) continue;
        for (size_t i = 0; i < outputs_.size(); ++i) {
            const OutputTarget& target = outputs_[i].target();
            if (target.kind() == TargetKind::FileToReplace && sameFile(target.found(), in)) {
                reportFailure("An output file is one of the input files");
                return false;
            }
        }
    }
    return true;
}

std::string TranscodeSession::scratchFolder() const {
    // The folder the output is written in, as the run holds it open, unless
    // the output is a device or FIFO (a folder such as /dev may live in memory).
    if (outputs_.size() == 0 || outputs_[0].target().isStream()) return {};
    return descriptorPath(outputs_[0].target().folder());
}

bool TranscodeSession::splitPass(Hooks& hooks) {
    splitter_.reset(Splitting::create());
    if (!splitter_) return false;
    splitter_->scratchFolder = scratchFolder();
    if (!splitter_->scratchFolder.empty()) splitter_->scratchFolderShown = outputs_[0].target().folderShown();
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
    const TranscodeSettings& s = currentSettings;
    const bool decoded = s.outputType != DEMUX && s.outputType != DCA_CORE;
    if (decoded && s.channels <= 0) {
        reportFailure("The chosen channel layout is not one a transcode converts");
        return Failed;
    }
    if (decoded && s.channels > kMaxTranscodeChannels) {
        reportFailure(std::to_string(s.channels) + " channels are more than the " +
                      std::to_string(kMaxTranscodeChannels) + " a transcode converts");
        return Failed;
    }
    if (writesOverInput(currentSettings, inputPath, outputPath)) {
        reportFailure("An output file is the input file");
        return Failed;
    }
    // Before the split pass, so that an output that cannot be written fails the run at once.
    if (!stageOutputs()) return Failed;
    const int kind = probeRawInput(inputPath);
    const bool core = kind == ProbeTrueHDCore || kind == ProbeTrueHDAtomsCore || kind == ProbeMlpCore;
    const std::string userInput = inputPath;
    if (core && !splitPass(hooks)) return Failed;
    hooks.cancelAllowed();

    sourceList_ = std::make_unique<SourceList>();
    sourceList_->nameOf = [this, userInput, opened = inputPath](const std::string& path) {
        const std::string& file = path == opened ? userInput : path;
        return nameOf ? nameOf(file) : file;
    };
    // The split file has no name to probe by: it holds the TrueHD or MLP the input held.
    const int splitKind = kind == ProbeMlpCore ? ProbeMlp : kind == ProbeTrueHDCore ? ProbeTrueHD : ProbeTrueHDAtoms;
    if (!sourceList_->open(inputPath, core ? splitKind : ProbeUnknown) || !outputsClearOfInputs()) return Failed;
    input_ = sourceList_->stream(0, currentSettings.streamSlot);
    if (!input_) {
        reportFailure("The chosen audio stream is not in the input");
        return Failed;
    }
    const StreamDescription* stream = input_->description();
    const std::string refusal = unorderedChannelsRefusal(currentSettings, stream->channelLayout, stream->channels);
    if (!refusal.empty()) {
        reportFailure(refusal);
        return Failed;
    }
    outputHolder_ = std::make_unique<OutputHolder>();
    outputHolder_->create(input_, &outputs_, &context);
    if (!outputHolder_->opened()) return Failed;
    hooks.progressTotal(sourceList_->totalBytes);

    pipeline_ = std::make_unique<Pipeline>();
    hooks.pipelineStarting();
    int result = Pipeline::Failed;
    if (pipeline_->build(sourceList_.get(), input_, outputHolder_->output(), &context)) result = pipeline_->run();
    hooks.pipelineEnded();
    // What the split pass left out comes first, as it came first in the log.
    if (splitter_) damageLines_ = splitter_->leftOut();
    damageLines_.insert(damageLines_.end(), pipeline_->damageLines().begin(), pipeline_->damageLines().end());
    if (result == Pipeline::Finished) return Finished;
    return result == Pipeline::Cancelled ? Cancelled : Failed;
}

TranscodeSession::Outcome TranscodeSession::endRun(Outcome outcome) {
    const bool wroteAudio = outputHolder_ && outputHolder_->output()->wroteAudio();
    // Every file closed, and the temporary split file gone (an output may be
    // named like it), before an output takes its name.
    release();
    removeTemporaryFile();
    // A cancel before any audio was written leaves the names as they were.
    if (outcome == Cancelled && !wroteAudio) {
        outputs_.clear();
        return outcome;
    }
    if (outcome != Failed && !putOutputsInPlace()) outcome = Failed;
    // A failed run leaves nothing half-written behind, and the files that were there as they were.
    if (outcome == Failed) outputs_.clear();
    return outcome;
}

TranscodeSession::Outcome TranscodeSession::execute(Hooks& hooks) {
    Outcome outcome = Failed;
    try {
        outcome = runSteps(hooks);
    } catch (...) {
        // Whatever threw (memory), the run failed: it takes back what it made.
        endRun(Failed);
        throw;
    }
    return endRun(outcome);
}
