/*
 * Finds a format descriptor by id by walking a linked list whose only entry is the WAV descriptor,
 * built once on first use, whose parse step is waveInit.
 */
#include "encoders/pcm/PcmFormatDescriptor.h"

#include "encoders/pcm/WaveHeader.h"

namespace {

// Built on first use and never changed afterwards.
const PcmFormatDescriptor* registry() {
    static const PcmFormatDescriptor wave = {"wave", "Microsoft WAVE", PcmFormatWave, nullptr, waveInit, nullptr};
    return &wave;
}

}  // namespace

const PcmFormatDescriptor* pcmFindFormat(int32_t id) {
    for (const PcmFormatDescriptor* d = registry(); d; d = d->next)
        if (d->id == id) return d;
    return nullptr;
}
