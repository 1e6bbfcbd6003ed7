/*
 * Turns a reader's short reads into whole blocks: fillBlock keeps reading until the block is full
 * or the input ends and zero-fills the rest, and readPcmBlock logs any failure.
 */
#include "encoders/pcm/PcmBlockRead.h"

#include <cstring>

#include "platform/Reporter.h"

namespace {

int32_t fillBlock(PcmReader& reader, uint8_t* bytes, int32_t frames) {
    const int format = static_cast<int>(reader.readFormat);
    // An unknown format or a channel count below 1 fails before any read, because no frame size
    // can be computed.
    if (format < 0 || format >= PcmFormatCount || reader.channels < 1) return -1;
    const size_t frameBytes = static_cast<size_t>(PcmFormatBytes[format]) * static_cast<size_t>(reader.channels);
    int32_t got = 0;
    while (got < frames) {
        const int n = reader.read(bytes + static_cast<size_t>(got) * frameBytes, frames - got);
        if (n < 0) return -1;
        // A count of 0 ends the loop as the end of input; only a negative count is an error.
        if (n == 0) break;
        got += n;
    }
    if (got < frames)
        std::memset(bytes + static_cast<size_t>(got) * frameBytes, 0, static_cast<size_t>(frames - got) * frameBytes);
    return got;
}

}  // namespace

int32_t readPcmBlock(PcmReader& reader, void* out, int32_t frames) {
    const int32_t got = fillBlock(reader, static_cast<uint8_t*>(out), frames);
    if (got < 0) reportLine("Could not read the input files\n");
    return got;
}
