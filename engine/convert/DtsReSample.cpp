/*
 * Encodes to a raw DTS core file with the dcaenc encoder instead of the FFmpeg encoder and muxer
 * of the shared steps. open checks the settings' layout against the table, creates the encoder and
 * sizes the buffers. encode takes one block of interleaved 32-bit samples from the FIFO, reorders
 * its channels and writes the encoded frame with fwrite. flush drains the resampler, pads the last
 * block with zeros and writes the closing frame that destroy gives.
 */
#include "engine/convert/DtsReSample.h"

#include <algorithm>
#include <cstdio>

#include "encoders/dts/dcaenc.h"
#include "engine/common/PipelineContext.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/Reporter.h"

namespace {

constexpr int big = DcaFlagBigEndian;
constexpr int bigLfe = DcaFlagBigEndian | DcaFlagLfe;

// Each row maps an FFmpeg channel mask to its channel count, the encoder's amode and its flags;
// the layouts with an LFE channel also carry the LFE flag.
const DtsReSample::Arrangement arrangements[] = {
    {0x4, 1, 0, big},      // mono
    {0x3, 2, 2, big},      // stereo
    {0xB, 3, 2, bigLfe},   // 2.1
    {0x33, 4, 8, big},     // quad
    {0x603, 4, 8, big},    // quad(side)
    {0x37, 5, 9, big},     // 5.0
    {0x607, 5, 9, big},    // 5.0(side)
    {0x3F, 6, 9, bigLfe},  // 5.1
    {0x60F, 6, 9, bigLfe}, // 5.1(side)
};

}  // namespace

DtsReSample::DtsReSample() = default;

DtsReSample::~DtsReSample() {
    // A run that never reached the flush (cancel, failure) still frees the state.
    if (encoderContext) encoder->destroy(encoderContext, nullptr);
}

// The first row whose mask equals the given one exactly; a mask with any extra or missing channel
// bit gives null.
const DtsReSample::Arrangement* DtsReSample::arrangement(uint64_t mask) {
    for (const Arrangement& a : arrangements)
        if (a.mask == mask) return &a;
    return nullptr;
}

int DtsReSample::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    input = in;
    output = out;
    context = ctx;
    encoder = std::make_unique<dcaenc>();
    const Arrangement* a = arrangement(settings->channelLayout);
    // The count is checked as well, so settings whose channel count disagrees with their layout
    // fail here rather than inside the encoder.
    if (!a || a->channels != settings->channels) {
        reportLine("Unsupported channel layout!\n");
        return AVERROR_PATCHWELCOME;
    }
    if (!context->outputHandle) {
        reportLine("Create audio file error.\n");
        return -1;
    }
    encoderContext = encoder->create(settings->sampleRate, a->amode, settings->bitRate, a->flags);
    if (!encoderContext) {
        reportLine("The DTS encoder does not take %d Hz at %d bit/s\n", settings->sampleRate, settings->bitRate);
        return -1;
    }
    // Interleaved 32-bit samples, so all channels share one buffer; the FIFO starts at room for
    // one sample and grows on each write.
    fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S32, settings->channels, 1);
    if (!fifo) {
        reportLine("Could not allocate FIFO\n");
        return AVERROR(ENOMEM);
    }
    // Unlike the shared open, this converts to S32 whatever sample format the settings name.
    int r = allocateSamples(&convertBuffer, AV_SAMPLE_FMT_S32);
    if (r <= 0) return r;
    if ((r = openResampler(AV_SAMPLE_FMT_S32)) <= 0) return r;
    // 512 samples per channel, interleaved: for 5.1 that is 512 × 6 = 3072 words.
    const size_t words = static_cast<size_t>(blockSamples) * settings->channels;
    blockBuffer.assign(words, 0);
    reorderedBuffer.assign(words, 0);
    // Frames grow with the bit rate and shrink with the rate: size by the encoder.
    frameBuffer.assign(static_cast<size_t>(encoder->outputSize(encoderContext)), 0);
    return 1;
}

int DtsReSample::writeFrame(int32_t bytes) {
    // A negative byte count from the encoder, or one larger than the frame buffer, fails the same
    // way a short write does.
    if (bytes < 0 || static_cast<size_t>(bytes) > frameBuffer.size() ||
        std::fwrite(frameBuffer.data(), 1, static_cast<size_t>(bytes), context->outputHandle) != static_cast<size_t>(bytes)) {
        reportLine("Could not write the DTS frame\n");
        return -1;
    }
    return 1;
}

int DtsReSample::encode(int samples) {
    // wanted falls below samples only on the last block from flush, and the tail of blockBuffer
    // then keeps the zeros flush put there.
    const int wanted = std::min(av_audio_fifo_size(fifo), samples);
    void* planes[1] = {blockBuffer.data()};
    if (av_audio_fifo_read(fifo, planes, wanted) < wanted) {
        reportLine("Could not read data from FIFO\n");
        return AVERROR_EXIT;
    }
    // Counted as a whole block even when part of it is padding.
    context->samplesDone += samples;
    encoder->reorderChannels(encoderContext, blockBuffer.data(), reorderedBuffer.data());
    return writeFrame(encoder->encodeFrame(encoderContext, reorderedBuffer.data(), frameBuffer.data()));
}

int DtsReSample::flush() {
    // Whole blocks are encoded while the resampler drains, so at most 511 samples are left in the
    // FIFO afterwards.
    int r = drainResampler();
    if (r < 0) return r;
    if (av_audio_fifo_size(fifo) > 0) {
        // The last block: what is left, then silence.
        std::fill(blockBuffer.begin(), blockBuffer.end(), 0);
        if ((r = encode(blockSamples)) < 0) return r;
    }
    // Given a buffer, destroy writes the closing frame into it and frees the state; the null
    // context then keeps the destructor from freeing it a second time.
    const int32_t bytes = encoder->destroy(encoderContext, frameBuffer.data());
    encoderContext = nullptr;
    return writeFrame(bytes);
}
