/*
 * Binds the stage to its input, output and context, then writes the bytes of each demuxed packet
 * to the output unchanged.
 */
#include "engine/convert/Demux.h"

#include "engine/output/IOutput.h"
#include "engine/common/PipelineContext.h"

extern "C" {
#include <libavcodec/packet.h>
}

int Demux::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    input = in;
    output = out;
    context = ctx;
    return 1;
}

int Demux::process() {
    if (context->endOfInput) return 1;
    const AVPacket* packet = context->demuxPacket;
    // A null or empty packet is skipped without failing the run.
    if (packet && packet->data && packet->size > 0) {
        if (output->write(packet->data, packet->size) < 0) return -1;
    }
    return 1;
}
