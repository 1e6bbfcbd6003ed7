/*
 * Opens the shared conversion, then primes the AC-3 encoder: it queues the lead silence, sets the
 * first timestamp and sets how many packets writePackets discards.
 */
#include "engine/convert/Ac3ReSample.h"

#include "engine/common/PipelineContext.h"

int Ac3ReSample::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    int r = IReSample::open(in, out, ctx);
    if (r <= 0) return r;
    priming = ac3Priming(context->encoderContext);
    if (priming.lead > 0 && (r = queueSilence(priming.lead)) < 0) return r;
    nextPts = priming.firstPts();
    packetsToDrop = priming.packetsToDrop;
    return 1;
}
