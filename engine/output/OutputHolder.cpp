/*
 * Maps the run's output type to its output class and opens it; any type not listed here gets the
 * per-channel WAV output.
 */
#include "engine/output/OutputHolder.h"

#include "engine/output/OutAAC.h"
#include "engine/output/OutAC3.h"
#include "engine/output/OutDTS.h"
#include "engine/output/OutDemux.h"
#include "engine/output/OutFlac.h"
#include "engine/output/OutWav.h"
#include "engine/output/OutWavs.h"
#include "engine/common/OutputType.h"

std::unique_ptr<IOutput> OutputHolder::make(int outputType, IInput* input) {
    switch (outputType) {
    case AC3: return std::make_unique<OutAC3>(input);
    case DTS: return std::make_unique<OutDTS>(input);
    case WAV_RF64: return std::make_unique<OutWav>(input);
    case FLAC: return std::make_unique<OutFlac>(input);
    // Both types write the bytes they are given unchanged through OutDemux.
    case DEMUX: case DCA_CORE: return std::make_unique<OutDemux>(input);
    case AAC: return std::make_unique<OutAAC>(input);
    default: return std::make_unique<OutWavs>(input);
    }
}

void OutputHolder::create(IInput* input, OutputSet* files, PipelineContext* context) {
    output_ = make(currentSettings.outputType, input);
    // Only a return of exactly 1 counts as opened.
    opened_ = output_->open(*files, context) == 1;
}
