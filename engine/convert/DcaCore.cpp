#include "engine/convert/DcaCore.h"

#include "engine/output/IOutput.h"
#include "engine/common/PipelineContext.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/intreadwrite.h>
}

namespace {

constexpr uint32_t coreSync = 0x7FFE8001;
constexpr uint32_t substreamSync = 0x64582025;
// FSIZE sits in bytes 5-7; a packet shorter than a core header holds no core.
constexpr size_t minimumHeader = 37;

}  // namespace

size_t DcaCore::coreSize(const uint8_t* data, size_t size) {
    if (size < minimumHeader || AV_RB32(data) != coreSync) return 0;
    const size_t frameBytes = ((AV_RB24(data + 5) >> 4) & 0x3FFF) + 1;
    // A core that claims more than the packet holds is damaged: none of it is kept.
    return frameBytes <= size ? frameBytes : 0;
}

size_t DcaCore::substreamSize(const uint8_t* data, size_t size) {
    if (size < 12 || AV_RB32(data) != substreamSync) return 0;
    // After the sync: 8 user bits, 2 index bits, a size-type bit, then the
    // header size (8 or 12 bits) and the substream size less one (16 or 20).
    const uint64_t v = AV_RB64(data + 4);
    const bool wide = (v >> 53) & 1;
    const size_t bytes = wide ? ((v >> 21) & 0xFFFFF) + 1 : ((v >> 29) & 0xFFFF) + 1;
    return bytes <= size ? bytes : 0;
}

DcaCore::Unit DcaCore::nextUnit(const uint8_t* data, size_t size, size_t at) {
    for (const size_t pos : {at, (at + 3) & ~size_t(3)}) {
        if (pos >= size) break;
        if (const size_t core = coreSize(data + pos, size - pos)) return Unit{pos, core, true};
        if (const size_t substream = substreamSize(data + pos, size - pos)) return Unit{pos, substream, false};
    }
    return Unit{at, 0, false};
}

int DcaCore::process() {
    const AVPacket* packet = context->demuxPacket;
    if (context->endOfInput && (!packet || packet->size <= 0)) {
        if (coresWritten > 0) return 1;
        reportFailure("No DTS core found in the input");
        return -1;
    }
    if (!packet || !packet->data || packet->size <= 0) return 0;
    bool written = true;
    const size_t count = forEachCore(packet->data, static_cast<size_t>(packet->size), [&](size_t offset, size_t bytes) {
        return written = output->write(packet->data + offset, bytes) >= 0;
    });
    if (!written) return -1;
    if (count == 0) return 0;
    coresWritten += int64_t(count);
    return 1;
}
