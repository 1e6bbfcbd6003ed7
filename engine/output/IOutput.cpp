#include "engine/output/IOutput.h"

#include "engine/common/PipelineContext.h"

StagedFile* IOutput::fileFor(const std::string& path) {
    if (staged) {
        for (StagedFile& file : *staged)
            if (file.finalPath() == path && file.descriptor() >= 0) return &file;
        return nullptr;
    }
    own.emplace_back();
    return own.back().createInPlace(path) >= 0 ? &own.back() : nullptr;
}

// The encoding stages count the samples they hand on.
bool IOutput::wroteAudio() const { return context && context->samplesDone > 0; }
