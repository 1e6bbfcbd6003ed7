#include "engine/convert/DcaCore.h"

#include "engine/output/IOutput.h"
#include "engine/transcode/PipelineContext.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/intreadwrite.h>
}

namespace {

constexpr uint32_t coreSync = 0x7FFE8001;
// FSIZE sits in bytes 5-7; a packet shorter than a core header holds no core.
constexpr size_t minimumHeader = 37;

}  // namespace

size_t DcaCore::coreSize(const uint8_t* data, size_t size) {
    if (size < minimumHeader || AV_RB32(data) != coreSync) return 0;
    const size_t frameBytes = ((AV_RB24(data + 5) >> 4) & 0x3FFF) + 1;
    // A core that claims more than the packet holds is damaged: none of it is kept.
    return frameBytes <= size ? frameBytes : 0;
}

int DcaCore::process() {
    const AVPacket* packet = context->demuxPacket;
    if (context->endOfInput && (!packet || packet->size <= 0)) {
        if (coresWritten > 0) return 1;
        reportFailure("No DTS core found in the input");
        return -1;
    }
    if (!packet || !packet->data || packet->size <= 0) return 0;
    const size_t bytes = coreSize(packet->data, static_cast<size_t>(packet->size));
    if (bytes == 0) return 0;
    if (output->write(packet->data, bytes) < 0) return -1;
    ++coresWritten;
    return 1;
}
