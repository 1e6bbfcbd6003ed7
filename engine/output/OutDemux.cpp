/*
 * Copies raw bytes into one file. write adds them to the BlockBuffer, which writes through to the
 * RawFile, and finish flushes and closes it. The first failure is reported once, and later writes
 * return -1.
 */
#include "engine/output/OutDemux.h"

OutDemux::OutDemux(IInput* input)
    : IOutput(input), writeBuffer([this](const uint8_t* data, size_t count) { return outputFile.write(data, count); }) {}

int OutDemux::open(OutputSet& files, PipelineContext* ctx) {
    context = ctx;
    return outputFile.create(&files[0]) ? 1 : -12;
}

int OutDemux::fail() {
    if (!failed) reportWriteFailure();
    failed = true;
    return -12;
}

int OutDemux::write(const uint8_t* data, size_t byteCount) {
    if (failed) return -1;
    tookBytes = tookBytes || byteCount > 0;
    return writeBuffer.add(data, byteCount) ? 1 : (fail(), -1);
}

int OutDemux::finish() {
    const bool written = !failed && writeBuffer.flush();
    // The file is closed even after a failed flush, so the reason it gives is still logged.
    return outputFile.close() && written ? 1 : fail();
}
