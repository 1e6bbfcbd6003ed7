/*
 * Picks the converter kind that matches the run's output type and forwards open and process to it.
 * makeKind maps the type to a new IReSample. open keeps the chain's input, output and context and
 * builds that kind. process runs the kind only if open made one.
 */
#include "engine/convert/ReSample.h"

#include "engine/convert/Ac3ReSample.h"
#include "engine/convert/AacReSample.h"
#include "engine/convert/DtsReSample.h"
#include "engine/convert/FlacReSample.h"
#include "engine/common/OutputType.h"
#include "engine/common/TranscodeSettings.h"
#include "engine/convert/WavReSample.h"
#include "engine/convert/WavsReSample.h"
#include "platform/Reporter.h"

std::unique_ptr<IReSample> ReSample::makeKind(int outputType) {
    switch (outputType) {
    case OutputType::WAVS: return std::make_unique<WavsReSample>();
    case OutputType::AC3: return std::make_unique<Ac3ReSample>();
    case OutputType::DTS: return std::make_unique<DtsReSample>();
    case OutputType::WAV_RF64: return std::make_unique<WavReSample>();
    case OutputType::FLAC: return std::make_unique<FlacReSample>();
    case OutputType::AAC: return std::make_unique<AacReSample>();
    default: return nullptr;
    }
}

int ReSample::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    input = in;
    output = out;
    context = ctx;
    resampler = makeKind(currentSettings.outputType);
    // An output type with no case in makeKind ends open with 0 after the report, and every later
    // process call then returns -1.
    if (!resampler) {
        reportLine("Unsupported output type %d\n", currentSettings.outputType);
        return 0;
    }
    return resampler->open(in, out, ctx);
}

int ReSample::process() { return resampler ? resampler->process() : -1; }
