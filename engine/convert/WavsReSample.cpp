/*
 * Converts each frame of the chain with the shared resampler into packed samples, filling one
 * block in context->wavsBuffer, and writes every filled block straight to the output while
 * counting the samples done. open sizes the block to whole frames of the configured channels and
 * sample format, and it must run before process. process drains the resampler once the end call
 * comes and ignores every call after that.
 */
#include "engine/convert/WavsReSample.h"

#include "engine/output/IOutput.h"
#include "engine/common/PipelineContext.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int blockBytes = 192000;

}  // namespace

WavsReSample::~WavsReSample() {
    // The buffer is held in the context, and av_freep also sets that pointer back to null there.
    if (context) av_freep(&context->wavsBuffer);
}

int WavsReSample::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    input = in;
    output = out;
    context = ctx;
    const AVSampleFormat format = static_cast<AVSampleFormat>(settings->sampleFormat);
    const int bytes = av_get_bytes_per_sample(format);
    if (bytes <= 0 || av_sample_fmt_is_planar(format) || settings->channels <= 0) {
        reportLine("Could not allocate converted set resamples opts!\n");
        return -1;
    }
    // The block holds whole frames only: 2 channels of 4-byte samples give 192000 / (2 * 4) =
    // 24000 frames per block.
    capacity = blockBytes / (settings->channels * bytes);
    if (capacity <= 0) return -1;
    context->wavsBuffer = static_cast<uint8_t*>(av_malloc(blockBytes));
    if (!context->wavsBuffer) {
        reportLine("Could not allocate FIFO\n");
        return AVERROR(ENOMEM);
    }
    return openResampler(format);
}

int WavsReSample::writeBlock(int samples) {
    const int bytes = av_samples_get_buffer_size(nullptr, settings->channels, samples, outFormat, 1);
    context->wavsBytes = bytes;
    context->samplesDone += samples;
    return output->write(context->wavsBuffer, bytes) < 0 ? -1 : 1;
}

int WavsReSample::convertAndWrite(const uint8_t** in, int count) {
    uint8_t* out[1] = {context->wavsBuffer};
    // swr_convert writes at most capacity samples per channel into the block and returns how many
    // it wrote, or a negative error.
    int n = swr_convert(swr, out, capacity, in, count);
    // A full block may leave more inside the resampler: take it out without
    // ending the stream there, which would break the signal.
    while (n > 0) {
        if (writeBlock(n) < 0) return -1;
        // With input, a block short of capacity means nothing more is held; at the drain, with
        // null input, the loop goes on until the resampler returns 0 or an error.
        if (n < capacity && in) break;
        n = swr_convert(swr, out, capacity, in ? heldOnly() : nullptr, 0);
    }
    return n;
}

int WavsReSample::process() {
    if (ended) return 1;
    const AVFrame* frame = context->currentFrame;
    const bool hasSamples = frame && frame->nb_samples > 0;
    if (hasSamples) {
        if (!frameMatches()) return AVERROR(EINVAL);
        const int r = convertAndWrite(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (r < 0) return r;
    }
    // Before the end call each frame returns 0; ended keeps a later call from draining a second
    // time.
    if (!endCall()) return 0;
    ended = true;
    const int r = convertAndWrite(nullptr, 0);
    return r < 0 ? r : 1;
}
