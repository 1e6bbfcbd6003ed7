/*
 * Splits interleaved blocks into one mono WAV file per channel. open checks the channels, requires
 * one file per channel, and writes a header template into each file. write collects bytes in a
 * BlockBuffer whose flush calls writeChannels; that function deinterleaves each channel into
 * channelBlock, appends it to its file and counts dataSize. finish flushes, writes the real header
 * at offset 0 of every file and closes all of them. fail reports once and first closes the file
 * that failed.
 */
#include "engine/output/OutWavs.h"

#include <cstring>

#include "engine/common/IInput.h"
#include "engine/common/StreamDescription.h"
#include "engine/output/WavHeaderTemplate.h"
#include "platform/Reporter.h"

namespace {

// Copies one channel's samples (N bytes each) out of interleaved frames.
template <size_t N>
void takeChannel(const uint8_t* in, size_t stride, size_t frames, uint8_t* out) {
    for (size_t f = 0; f < frames; ++f, in += stride, out += N) std::memcpy(out, in, N);
}

}  // namespace

OutWavs::OutWavs(IInput* input)
    : IOutput(input), writeBuffer([this](const uint8_t* data, size_t count) { return writeChannels(data, count); }) {}

int OutWavs::open(OutputSet& files, PipelineContext* ctx) {
    context = ctx;
    if (input->description()->channelLayout == 0 && input->description()->channels <= 0) {
        reportFailure("The input stream has no channel layout");
        return -12;
    }
    // One file per channel, named so by the run.
    if (settings->channels <= 0 || files.size() != static_cast<size_t>(settings->channels)) {
        reportFailure("The per-channel files do not match the channels");
        return -12;
    }
    // The template lets a file cut short before finish still open.
    const WavHeader header = wavHeaderTemplate(uint32_t(settings->sampleRate), uint16_t(settings->bitsPerSample));
    for (size_t i = 0; i < files.size(); ++i) {
        channelFiles.push_back(std::make_unique<RawFile>());
        if (!channelFiles.back()->create(&files[i])) return -12;
        if (!channelFiles.back()->write(header.data(), header.size())) {
            failedChannel = i;
            return fail();
        }
    }
    return 1;
}

bool OutWavs::writeChannels(const uint8_t* data, size_t byteCount) {
    const size_t channels = channelFiles.size();
    const size_t inBytes = settings->bitsPerSample == 16 ? 2 : 4;
    // 24-bit keeps the top three bytes of each 32-bit sample.
    const size_t outBytes = settings->bitsPerSample == 16 ? 2 : settings->bitsPerSample == 32 ? 4 : 3;
    // For 24-bit, inBytes is 4 and outBytes is 3, so skip is 1 and the copy starts past the low
    // byte of each little-endian sample.
    const size_t skip = inBytes - outBytes;
    // A trailing partial frame is dropped: 8192 bytes of 2 channels at 4 bytes each give 1024
    // frames.
    const size_t frames = byteCount / (channels * inBytes);
    channelBlock.resize(frames * outBytes);
    for (size_t c = 0; c < channels; ++c) {
        // For example, channel 1 of a 24-bit stereo stream starts at data+5 and steps 8 bytes a
        // frame.
        const uint8_t* in = data + c * inBytes + skip;
        const size_t stride = channels * inBytes;
        switch (outBytes) {
        case 2: takeChannel<2>(in, stride, frames, channelBlock.data()); break;
        case 3: takeChannel<3>(in, stride, frames, channelBlock.data()); break;
        default: takeChannel<4>(in, stride, frames, channelBlock.data()); break;
        }
        if (!channelFiles[c]->write(channelBlock.data(), channelBlock.size())) {
            failedChannel = c;
            return false;
        }
    }
    // Every file gets the same number of bytes, so one channel's block is added.
    dataSize += channelBlock.size();
    return true;
}

int OutWavs::fail() {
    // Closing the file that failed says which and why, as the other types do.
    if (!failed && failedChannel < channelFiles.size()) channelFiles[failedChannel]->close();
    if (!failed) reportWriteFailure();
    failed = true;
    return -12;
}

int OutWavs::write(const uint8_t* data, size_t byteCount) {
    if (failed) return -1;
    return writeBuffer.add(data, byteCount) ? 1 : (fail(), -1);
}

int OutWavs::finish() {
    if (failed || !writeBuffer.flush()) return fail();
    const WavHeader header = wavChannelHeader(dataSize, uint32_t(settings->sampleRate), uint16_t(settings->bitsPerSample));
    bool written = true;
    // Every file closed, so that each one that failed says why.
    for (auto& file : channelFiles) {
        // The real header replaces the template; a size beyond 32 bits stops at the cap.
        const bool headed = file->writeAt(0, header.data(), header.size());
        // close() comes first in the expression, so every file closes even after an earlier
        // failure.
        written = file->close() && headed && written;
    }
    return written ? 1 : fail();
}
