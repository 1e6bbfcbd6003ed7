/*
 * Implements the shared conversion stage around three parts: a libswresample context set up from
 * the input stream's description and the current settings, a FIFO of converted samples, and the
 * FFmpeg encoder and muxer held in the pipeline context. Each process call converts the current
 * frame into convertBuffer, moves the result to the FIFO and encodes every whole frame the FIFO
 * holds. The call that carries the end of the input then flushes: it drains the resampler, queues
 * any end silence, encodes the rest as one last frame and drains the encoder. Subclasses override
 * the block size, the end silence, the encode step or the open step.
 */
#include "engine/convert/IReSample.h"

#include <algorithm>

#include "engine/common/ChannelLayouts.h"
#include "platform/FfmpegError.h"
#include "engine/common/IInput.h"
#include "engine/common/PipelineContext.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

// Every instance reads the process-wide settings record, which must be filled in before open.
IReSample::IReSample() : settings(&currentSettings) {}

const uint8_t** IReSample::heldOnly() {
    static const uint8_t* none[64] = {};
    return none;
}

// Each release skips a member that was never made, so destruction after a failed or skipped open
// frees only what exists.
IReSample::~IReSample() {
    freeSamples(&convertBuffer);
    if (fifo) av_audio_fifo_free(fifo);
    av_buffer_pool_uninit(&encodeBuffer);
    swr_free(&swr);
    av_channel_layout_uninit(&inLayout);
}

int IReSample::openResampler(AVSampleFormat outputFormat) {
    // The input side comes from the stream description, not from the first frame; frameMatches
    // later rejects any frame that differs from it.
    const StreamDescription* d = input->description();
    inFormat = static_cast<AVSampleFormat>(d->sampleFormat);
    inChannels = d->channels;
    inRate = d->sampleRate;
    outFormat = outputFormat;
    if (inChannels <= 0 || inRate <= 0 || settings->channels <= 0 || settings->sampleRate <= 0) {
        reportLine("Could not allocate converted set resamples opts!\n");
        return -1;
    }
    AVChannelLayout out = {};
    // Released first, so a second open does not leak a layout left over from the first.
    av_channel_layout_uninit(&inLayout);
    ffmpegChannelLayout(&inLayout, d->channelLayout, inChannels);
    ffmpegChannelLayout(&out, settings->channelLayout, settings->channels);
    int r = swr_alloc_set_opts2(&swr, &out, outputFormat, settings->sampleRate, &inLayout, inFormat, inRate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (r < 0 || !swr) {
        reportLine("Could not allocate converted set resamples opts!\n");
        return -1;
    }
    // libswresample leaves a mix into a float format unscaled, so the float
    // encoders (AC-3, AAC) would get a louder, clipping downmix than the
    // integer outputs: one normalised matrix for every output.
    r = av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
    if (r >= 0) r = swr_init(swr);
    if (r < 0) {
        reportLine("Could not allocate converted input samples (error '%s')\n", ffmpegError(r).c_str());
        return r;
    }
    return 1;
}

int IReSample::allocateSamples(uint8_t*** buffer, AVSampleFormat format) {
    // Planar formats get one plane per channel and packed formats a single plane, all carved from
    // one allocation that freeSamples releases.
    lastError = av_samples_alloc_array_and_samples(buffer, nullptr, settings->channels, convertCapacity, format, 0);
    if (lastError < 0) {
        reportLine("Could not allocate converted input samples (error '%s')\n", ffmpegError(lastError).c_str());
        *buffer = nullptr;
        return lastError;
    }
    return 1;
}

void IReSample::freeSamples(uint8_t*** buffer) {
    if (!*buffer) return;
    // Element 0 owns the sample memory of every plane; the pointer array is freed after it.
    av_freep(&(*buffer)[0]);
    av_freep(buffer);
}

int IReSample::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    input = in;
    output = out;
    context = ctx;
    lastError = 0;
    if (!context->encoderContext || !context->encoderFrame || context->frameSize <= 0 ||
        context->frameSize > convertCapacity) {
        reportLine("Could not open output codec\n");
        return -1;
    }
    const AVSampleFormat format = static_cast<AVSampleFormat>(settings->sampleFormat);
    // The settings must describe what the encoder was opened with: the sample format and channel
    // count are compared, but the sample rate is not.
    if (format != context->encoderContext->sample_fmt || settings->channels != context->encoderContext->ch_layout.nb_channels) {
        reportLine("Could not open output codec\n");
        return -1;
    }
    int r = openResampler(format);
    if (r <= 0) return r;
    fifo = av_audio_fifo_alloc(format, settings->channels, 1);
    if (!fifo) {
        reportLine("Could not allocate FIFO\n");
        return AVERROR(ENOMEM);
    }
    if ((r = allocateSamples(&convertBuffer, format)) <= 0) return r;
    return 1;
}

bool IReSample::endCall() const {
    // When filtered frames are in use, the end comes from the graph's state; otherwise it comes
    // from the input's end flag.
    if (context->filteredFrame) return context->graphState == PipelineContext::graphDrained;
    return context->endOfInput != 0;
}

bool IReSample::frameMatches() const {
    // A frame with a sample rate of 0 is taken as one of unknown rate and is not rejected.
    const AVFrame* f = context->currentFrame;
    if (f->format == inFormat && av_channel_layout_compare(&f->ch_layout, &inLayout) == 0 &&
        (f->sample_rate == 0 || f->sample_rate == inRate))
        return true;
    reportLine("A frame of another layout, rate or sample format reached the conversion\n");
    return false;
}

int IReSample::queue(int n) {
    // convertBuffer holds planes in outFormat, the same format and channel count as the FIFO; a
    // short write is reported as out of memory.
    if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(convertBuffer), n) < n) {
        reportLine("Could not write FIFO\n");
        return AVERROR(ENOMEM);
    }
    return n;
}

int IReSample::queueSilence(int n) {
    // Capped at convertCapacity, so a longer request queues only 192000 samples, and the return
    // value says how many.
    n = std::min(n, convertCapacity);
    av_samples_set_silence(convertBuffer, 0, n, settings->channels, outFormat);
    return queue(n);
}

int IReSample::convert() {
    const AVFrame* frame = context->currentFrame;
    // A missing or empty frame converts nothing and is not an error.
    if (!frame || frame->nb_samples <= 0) return 0;
    if (!frameMatches()) return AVERROR(EINVAL);
    // Output room is the input count scaled by the rate ratio, plus 32 spare, plus what the
    // resampler still holds; for example, 1024 samples from 44100 Hz to 48000 Hz give 1114 + 32 =
    // 1146 before the delay is added.
    int64_t count = static_cast<int64_t>(static_cast<double>(settings->sampleRate) / inRate * frame->nb_samples + 32);
    const int64_t delay = swr_get_delay(swr, settings->sampleRate);
    if (delay > 0) count += delay;
    // Anything beyond the capacity stays in the resampler for the loop below.
    count = std::min<int64_t>(count, convertCapacity);
    int n = swr_convert(swr, convertBuffer, static_cast<int>(count), const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
    int total = 0;
    // What did not fit stays in the resampler; take it out now so that it
    // never piles up there.
    while (n > 0) {
        const int r = queue(n);
        if (r < 0) return r;
        total += n;
        // A partly filled buffer means the resampler had no more output ready.
        if (n < convertCapacity) break;
        n = swr_convert(swr, convertBuffer, convertCapacity, heldOnly(), 0);
    }
    // n is negative only when a swr_convert call failed; otherwise the result is the number of
    // samples queued.
    return n < 0 ? n : total;
}

// Default block is the encoder's frame size; DtsReSample returns its own 512.
int IReSample::blockSize() const { return context->frameSize; }

int IReSample::encodeWhole() {
    const int frameSize = blockSize();
    while (av_audio_fifo_size(fifo) >= frameSize) {
        const int r = encode(frameSize);
        if (r < 0) return r;
    }
    return 0;
}

int IReSample::writePackets() {
    AVCodecContext* encoder = context->encoderContext;
    AVPacket* packet = context->encoderPacket;
    for (;;) {
        int r = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants more input and EOF means it is drained; both end this
        // call without error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
        if (r < 0) {
            reportLine("Could not encode frame (error '%s')\n", ffmpegError(r).c_str());
            return r;
        }
        // Set by a subclass at open, as Ac3ReSample does; each packet dropped counts down once.
        if (packetsToDrop > 0) {
            --packetsToDrop;
            av_packet_unref(packet);
            continue;
        }
        packet->stream_index = context->outputStream->index;
        // Without a time base from the encoder, timestamps count samples: pts 48000 at 48000 Hz is
        // one second, rescaled here to the stream's base.
        const AVRational from = encoder->time_base.num > 0 ? encoder->time_base : AVRational{1, settings->sampleRate};
        av_packet_rescale_ts(packet, from, context->outputStream->time_base);
        r = av_write_frame(context->muxer, packet);
        av_packet_unref(packet);
        if (r < 0) {
            reportLine("Could not write frame (error '%s')\n", ffmpegError(r).c_str());
            return r;
        }
    }
}

int IReSample::frameBuffer(AVFrame* frame) {
    const int channels = settings->channels;
    // A planar layout with more channels than AVFrame's fixed data array falls back to
    // av_frame_get_buffer, which also sets extended_data.
    if (av_sample_fmt_is_planar(outFormat) && channels > AV_NUM_DATA_POINTERS) return av_frame_get_buffer(frame, 0);
    // Buffers of a whole frame, used again and again.
    if (!encodeBuffer) {
        // One pool buffer holds every channel of frameSize samples in outFormat, and the pool is
        // sized only once, so the frame size and format must not change after the first frame.
        const int bytes = av_samples_get_buffer_size(nullptr, channels, context->frameSize, outFormat, 0);
        if (bytes < 0) return bytes;
        encodeBuffer = av_buffer_pool_init(static_cast<size_t>(bytes), nullptr);
        if (!encodeBuffer) return AVERROR(ENOMEM);
    }
    frame->buf[0] = av_buffer_pool_get(encodeBuffer);
    if (!frame->buf[0]) return AVERROR(ENOMEM);
    // With no more channels than the fixed array holds, data serves as extended_data.
    frame->extended_data = frame->data;
    // Gives the buffer size on success, which callers only test for being below zero.
    return av_samples_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, channels, context->frameSize,
                                  outFormat, 0);
}

int IReSample::encode(int samples) {
    AVCodecContext* encoder = context->encoderContext;
    AVFrame* frame = context->encoderFrame;
    // A frame of its own for every send: the encoder takes a reference
    // instead of copying the samples.
    av_frame_unref(frame);
    frame->nb_samples = samples;
    frame->format = outFormat;
    frame->sample_rate = settings->sampleRate;
    int r = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (r >= 0) r = frameBuffer(frame);
    if (r < 0) {
        reportLine("Could not allocate input frame\n");
        return r;
    }
    // The FIFO holds fewer than samples only for the last frame that flush asks for.
    const int wanted = std::min(av_audio_fifo_size(fifo), samples);
    if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), wanted) < wanted) {
        reportLine("Could not read data from FIFO\n");
        return AVERROR_EXIT;
    }
    // The last frame of a coder that needs whole frames: silence after the rest.
    if (wanted < samples)
        av_samples_set_silence(frame->extended_data, wanted, samples - wanted, settings->channels, outFormat);
    // Timestamps count samples from nextPts, which a subclass may start elsewhere, as Ac3ReSample
    // does from its priming.
    frame->pts = nextPts;
    nextPts += samples;
    r = avcodec_send_frame(encoder, frame);
    // Dropping this reference lets the pool buffer return to the pool once the encoder lets go of
    // it as well.
    av_frame_unref(frame);
    if (r < 0) {
        reportLine("Could not encode frame (error '%s')\n", ffmpegError(r).c_str());
        return r;
    }
    context->samplesDone += samples;
    return writePackets();
}

int IReSample::drainResampler() {
    for (;;) {
        // A null input asks the resampler for everything it still holds; 0 samples back means it
        // is empty.
        const int n = swr_convert(swr, convertBuffer, convertCapacity, nullptr, 0);
        if (n < 0) return n;
        if (n == 0) return 0;
        int r = queue(n);
        if (r < 0) return r;
        // Encoding as the drain goes keeps the FIFO from growing by the whole tail.
        if ((r = encodeWhole()) < 0) return r;
    }
}

int IReSample::drainEncoder() {
    // A null frame starts the encoder's drain; EOF means it was already draining, which is not a
    // failure.
    int r = avcodec_send_frame(context->encoderContext, nullptr);
    if (r < 0 && r != AVERROR_EOF) return r;
    return writePackets();
}

int IReSample::flush() {
    const int frameSize = context->frameSize;
    int r = drainResampler();
    if (r < 0) return r;
    // The end silence is queued and whole frames are encoded before the remainder is measured, so
    // the short last frame comes after the silence.
    if (endSilence() > 0 && ((r = queueSilence(endSilence())) < 0 || (r = encodeWhole()) < 0)) return r;
    const int rest = av_audio_fifo_size(fifo);
    if (rest > 0) {
        const int caps = context->encoderContext->codec->capabilities;
        // Lossless and PCM encoders take a short last frame: nothing is added.
        r = encode(caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? rest : frameSize);
        if (r < 0) return r;
    }
    return drainEncoder();
}

int IReSample::process() {
    // Once the end has been handled, every later call only reports it again.
    if (ended) return 1;
    // Taken before convert, so the frame carried by the end call is still converted and encoded
    // before the flush.
    ended = endCall();
    int r = convert();
    if (r >= 0) r = encodeWhole();
    if (r >= 0 && ended) r = flush();
    return r < 0 ? r : ended ? 1 : 0;
}
