/*
 * Encodes the same input as a TrueHD stream and, when core streams are given, an AC-3 core,
 * through two readers of the same files: 16-bit samples for TrueHD and floats for the core.
 * openInputs, createEncoders and setOutput prepare the session; each step then encodes one frame
 * of whichever stream's next frame starts earlier and passes its packets through collect to the
 * interleaver, which writes them to output_. Once both streams have ended, finish drains both
 * encoders and flushes the file.
 */
#include "encoders/truehd/TrueHdEncodeSession.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "encoders/pcm/PcmBlockRead.h"
#include "platform/Reporter.h"

// The interleaver is deleted before the format context that owns the streams; converted_ needs its
// sample block freed before the pointer array. The readers' streams stay open.
TrueHdEncodeSession::~TrueHdEncodeSession() {
    delete interleaver_;
    avformat_free_context(formatContext_);
    std::free(thdBuffer_);
    std::free(coreBuffer_);
    swr_free(&resampler_);
    if (converted_) av_freep(&converted_[0]);
    av_freep(&converted_);
    coreReader_.close();
    thdReader_.close();
}

bool TrueHdEncodeSession::openInputs(int32_t count, FILE* const* thdStreams, FILE* const* coreStreams,
                                     const char* const* names) {
    core_ = coreStreams != nullptr;
    // The core reads the same files: the TrueHD reader says what they lack.
    coreReader_.quiet = true;
    if (thdReader_.open(count, thdStreams, PcmSampleFormat::S16, names) < 0 ||
        (core_ && coreReader_.open(count, coreStreams, PcmSampleFormat::FLT, names) < 0)) {
        std::fputs("invalid input file(s)\n", stderr);
        return false;
    }
    // Called after open, because opening sets each file's flag from its own header.
    thdReader_.setReadToEof(0);
    if (core_) coreReader_.setReadToEof(0);
    channels_ = count;
    return true;
}

bool TrueHdEncodeSession::createEncoders() {
    // Only 5 or 6 channels have a layout in streamEncoderChannelMask.
    if (channels_ != 5 && channels_ != 6) {
        reportFailure("Could not open output codec");
        return false;
    }
    formatContext_ = avformat_alloc_context();
    if (!formatContext_) {
        reportFailure("Could not allocate output format context");
        return false;
    }
    // The context gets the ac3 output format and holds both streams; the packets produced here are
    // written by the interleaver, not by this context.
    const AVOutputFormat* format = av_guess_format("ac3", nullptr, nullptr);
    if (!format) {
        reportFailure("Could not find output file format");
        return false;
    }
    formatContext_->oformat = format;
    if (openEncoder(thd, formatContext_, AV_CODEC_ID_TRUEHD, sampleRate, channels_) != 1) return false;
    // The TrueHD reader delivers interleaved 16-bit samples.
    if (thd.codecContext->sample_fmt != AV_SAMPLE_FMT_S16) {
        reportFailure("Could not open output codec");
        return false;
    }
    if (core_) {
        if (openEncoder(ac3, formatContext_, AV_CODEC_ID_AC3, sampleRate, channels_) != 1) return false;
        // The priming values set the core's first pts, the packets it drops, the silence placed
        // before its first samples and the silence it keeps encoding after the last.
        corePriming_ = ac3Priming(ac3.codecContext);
        ac3.nextPts = corePriming_.firstPts();
        ac3.packetsToDrop = corePriming_.packetsToDrop;
        coreLead_ = corePriming_.lead;
        coreEnded_ = false;
    }
    thdBuffer_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(thd.bufferSize), 1));
    if (core_)
        coreBuffer_ = static_cast<float*>(
            std::calloc(static_cast<size_t>(ac3.frameSize) * static_cast<size_t>(channels_), sizeof(float)));
    if (!thdBuffer_ || (core_ && !coreBuffer_)) {
        reportLine("Could not malloc mem!\n");
        reportBox("Could not malloc mem!");
        return false;
    }
    // Without a core, the AC-3 lane gets a placeholder frame size of 1 and starts ended.
    interleaver_ = new CoreInterleaver(core_ ? ac3.frameSize : 1, thd.frameSize, core_);
    interleaver_->setOutput(output_);
    if (!core_) return true;

    resampler_ = swr_alloc();
    if (!resampler_) {
        std::fputs("Could not allocate converted resamples context!\n", stderr);
        return false;
    }
    AVChannelLayout& layout = ac3.codecContext->ch_layout;
    // Same layout and rate on both sides: only the sample format changes, from interleaved float
    // to the encoder's format.
    if (swr_alloc_set_opts2(&resampler_, &layout, ac3.codecContext->sample_fmt, sampleRate, &layout,
                            AV_SAMPLE_FMT_FLT, sampleRate, 0, nullptr) < 0) {
        std::fputs("Could not allocate converted set resamples opts!\n", stderr);
        return false;
    }
    if (swr_init(resampler_) < 0 ||
        av_samples_alloc_array_and_samples(&converted_, nullptr, channels_, ac3.frameSize,
                                           ac3.codecContext->sample_fmt, 0) < 0) {
        std::fputs("Could not allocate converted input samples !\n", stderr);
        return false;
    }
    return true;
}

int TrueHdEncodeSession::openEncoder(StreamEncoder& encoder, AVFormatContext* formatContext, AVCodecID id,
                                     int32_t rate, int32_t channels) {
    // FFmpeg's TrueHD encoder is experimental; the core has a fixed bit rate.
    if (id == AV_CODEC_ID_TRUEHD)
        return encoder.open(formatContext, id, rate, channels, 0, FF_COMPLIANCE_EXPERIMENTAL);
    return encoder.open(formatContext, id, rate, channels, coreBitRate, FF_COMPLIANCE_NORMAL);
}

void TrueHdEncodeSession::setOutput(FILE* stream) {
    output_ = stream;
    if (interleaver_) interleaver_->setOutput(stream);
}

bool TrueHdEncodeSession::collect(StreamEncoder& encoder, CoreInterleaver::Lane lane) {
    for (;;) {
        const int got = encoder.receive();
        // 0 from receive means nothing more is ready, which counts as success; -1 was already
        // reported.
        if (got <= 0) return got == 0;
        // push copies the packet into its queue, so the packet can be unreffed right after.
        const bool written = interleaver_->push(lane, encoder.packet->data, static_cast<size_t>(encoder.packet->size));
        av_packet_unref(encoder.packet);
        if (!written) {
            reportLine("Could not write the output file\n");
            return false;
        }
    }
}

EncodeStep TrueHdEncodeSession::encodeTrueHDFrame() {
    const int32_t n = readPcmBlock(thdReader_, thdBuffer_, thd.frameSize);
    if (n < 0) return EncodeStep::Failed;
    // The end of the input sends nothing and returns More, so a later step can move on to the core
    // or to finish.
    if (n == 0) {
        thdEnded_ = true;
        return EncodeStep::More;
    }
    if (!thd.send(thdBuffer_) || !collect(thd, CoreInterleaver::TrueHd)) return EncodeStep::Failed;
    // Counts the frames actually read, not the frame size sent.
    thdSamplesDone += static_cast<uint64_t>(n);
    return EncodeStep::More;
}

int32_t TrueHdEncodeSession::readCoreFrame() {
    const size_t channels = static_cast<size_t>(channels_);
    if (coreInputEnded_) {
        // After the input ends, each call yields a silent frame for the end silence.
        std::fill_n(coreBuffer_, static_cast<size_t>(ac3.frameSize) * channels, 0.0f);
        return 0;
    }
    const int32_t lead = coreLead_;
    coreLead_ = 0;
    // The lead is used once: the first frame starts with that many silent frames, for example 256
    // of 1536, followed by 1280 read frames.
    std::fill_n(coreBuffer_, static_cast<size_t>(lead) * channels, 0.0f);
    const int32_t n = readPcmBlock(coreReader_, coreBuffer_ + static_cast<size_t>(lead) * channels, ac3.frameSize - lead);
    if (n < 0) return -1;
    // A short read marks the end of the core's input.
    coreInputEnded_ = n < ac3.frameSize - lead;
    coreSamplesRead_ += n;
    return n;
}

EncodeStep TrueHdEncodeSession::encodeAc3Frame() {
    if (readCoreFrame() < 0) return EncodeStep::Failed;
    // The frames go on until the end silence after the last sample is in.
    if (coreInputEnded_ && ac3.nextPts >= coreSamplesRead_ + corePriming_.endSilence) {
        coreEnded_ = true;
        return EncodeStep::More;
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(coreBuffer_);
    // Same rate and layout on both sides, so a whole frame comes out.
    if (swr_convert(resampler_, converted_, ac3.frameSize, &in, ac3.frameSize) != ac3.frameSize) {
        reportLine("Could not convert the AC-3 core's samples\n");
        return EncodeStep::Failed;
    }
    // converted_[0] starts one block holding every plane, laid out with the same default alignment
    // that send's bufferSize assumes.
    if (!ac3.send(converted_[0]) || !collect(ac3, CoreInterleaver::Ac3)) return EncodeStep::Failed;
    return EncodeStep::More;
}

EncodeStep TrueHdEncodeSession::finish() {
    // Both streams have encoded the whole input; what the encoders still hold
    // belongs in the file too.
    if (!thd.send(nullptr) || !collect(thd, CoreInterleaver::TrueHd)) return EncodeStep::Failed;
    // Each encoder is drained only after its null frame, so its held packets reach the interleaver
    // before the lanes are ended.
    if (core_ && (!ac3.send(nullptr) || !collect(ac3, CoreInterleaver::Ac3))) return EncodeStep::Failed;
    // Ending both lanes lets the interleaver write everything still held back; ending the AC-3
    // lane without a core changes nothing.
    if (!interleaver_->end(CoreInterleaver::TrueHd) || !interleaver_->end(CoreInterleaver::Ac3) ||
        std::fflush(output_) != 0) {
        reportLine("Could not write the output file\n");
        return EncodeStep::Failed;
    }
    return EncodeStep::Finished;
}

EncodeStep TrueHdEncodeSession::step() {
    if (!interleaver_ || !output_) return EncodeStep::Failed;
    // Each stream marks its own end in a step that encodes nothing, so finish runs on the step
    // after both have ended.
    if (thdEnded_ && coreEnded_) return finish();
    // The stream whose next frame starts first, the core on a tie; a stream
    // that has ended leaves the steps to the other.
    if (!coreEnded_ && (thdEnded_ || av_compare_ts(ac3.nextPts, ac3.codecContext->time_base, thd.nextPts,
                                                   thd.codecContext->time_base) <= 0))
        return encodeAc3Frame();
    // Reached when the core has ended or the TrueHD frame starts strictly earlier; for example,
    // AC-3 at 3072 against TrueHD at 3040 in the same 1/sampleRate time base encodes TrueHD.
    return encodeTrueHDFrame();
}
