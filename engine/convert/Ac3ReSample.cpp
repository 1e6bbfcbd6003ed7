#include "engine/convert/Ac3ReSample.h"

#include "engine/common/PipelineContext.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

int Ac3ReSample::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    int r = IReSample::open(in, out, ctx);
    if (r <= 0) return r;
    overlap = context->encoderContext->initial_padding;
    if (overlap <= 0 || overlap >= context->frameSize) {
        overlap = 0;
        return r;
    }
    const int lead = context->frameSize - overlap;
    if ((r = queueSilence(lead)) < 0) return r;
    // The first written frame then starts at pts 0.
    nextPts = -lead;
    packetsToDrop = 1;
    return 1;
}
