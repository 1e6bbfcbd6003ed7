/*
 * Sets up the FFmpeg muxing side of a run in the shared PipelineContext and tears it down again.
 * open keeps the context and the single output file, then prepare picks a muxer from the name,
 * allocates it on the file's own AVIO, opens the encoder the subclass names, builds one encoder
 * frame over a buffer of frameSize samples, and writes the header. The encoding stage then fills
 * that frame and hands packets to the muxer. finish flushes, writes the trailer, lets the subclass
 * patch the file and closes it, and the destructor frees what prepare put into the context.
 */
#include "engine/output/MuxedOutput.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "platform/DottedReport.h"
#include "platform/PathText.h"
#include "engine/common/PipelineContext.h"
#include "platform/Reporter.h"

namespace {

// The muxers this program writes with.
const char* const offeredMuxers[] = {"ac3", "adts", "eac3", "flac", "w64", "wav"};

// Encoders with a variable frame size (PCM) take blocks this large.
constexpr int variableFrameSize = 192000;

// A linear search over the six names; a null name matches none of them.
bool isOfferedMuxer(const char* name) {
    for (const char* m : offeredMuxers)
        if (name && std::strcmp(name, m) == 0) return true;
    return false;
}

}  // namespace

int64_t MuxedOutput::bitRate() const { return settings->bitRate; }

int MuxedOutput::encoderSampleFormat(const AVCodec* encoder) const { return encoder->sample_fmts[0]; }

// Reports the sentence either dotted or plain, and returns the -12 that every open and finish
// failure here gives.
int MuxedOutput::fail(const char* sentence, bool dotted) {
    if (dotted)
        reportDotted(sentence);
    else
        reportFailure(sentence);
    return -12;
}

int MuxedOutput::open(OutputSet& files, PipelineContext* ctx) {
    context = ctx;
    // Only a set of exactly one file is used; any other count leaves file_ null, and prepare then
    // reports that it could not open the output.
    file_ = files.size() == 1 ? &files[0] : nullptr;
    return prepare();
}

// The extension chooses among the offered muxers; where it cannot (a device
// or FIFO, no extension) the type's own muxer writes, as the type fixes the
// format.
const AVOutputFormat* MuxedOutput::chooseFormat(const OutputTarget& target) const {
    const std::string& path = target.shown();
    // The guess comes from the name alone: "out.w64" picks w64 and is kept, while "out.mka" picks
    // a muxer outside the list and falls through to the checks below.
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    // A muxer we do not offer is as good as none.
    if (format && isOfferedMuxer(format->name)) return format;
    // A device or pipe is written itself: its name says nothing of the format.
    if (anyNameTakesOwnMuxer() || fileExtension(path).empty() || target.isStream())
        return av_guess_format(ownMuxer(), nullptr, nullptr);
    // Null makes prepare report that no output format was found.
    return nullptr;
}

int MuxedOutput::prepare() {
    PipelineContext& c = *context;
    if (!file_) return fail("Could not open output file", false);
    const std::string& path = file_->target().shown();
    const AVOutputFormat* format = chooseFormat(file_->target());
    if (!format) return fail("Could not find output file format", false);
    c.outputFormat = format;
    if (avformat_alloc_output_context2(&c.muxer, format, nullptr, path.c_str()) < 0 || !c.muxer)
        return fail("Could not allocate output format context", false);
    // The muxer writes through the output file's AVIO with the custom I/O flag, so freeing the
    // muxer leaves closing it to the file.
    c.muxer->pb = file_->avio();
    if (!c.muxer->pb) return fail("Could not open output file", false);
    c.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    c.encoderPacket = av_packet_alloc();
    if (!c.encoderPacket) return fail("Could not malloc encoder pack", true);
    c.encoder = avcodec_find_encoder(static_cast<AVCodecID>(codecId()));
    // sample_fmts must exist because encoderSampleFormat reads its first entry by default.
    if (!c.encoder || !c.encoder->sample_fmts) return fail(missingEncoderText(), true);
    c.outputStream = avformat_new_stream(c.muxer, nullptr);
    if (!c.outputStream) return fail("Could not create new stream", false);
    c.encoderContext = avcodec_alloc_context3(c.encoder);
    if (!c.encoderContext) return fail("Could not allocate an encoding context", true);

    AVCodecContext& e = *c.encoderContext;
    const AVSampleFormat sampleFormat = static_cast<AVSampleFormat>(encoderSampleFormat(c.encoder));
    e.codec_type = AVMEDIA_TYPE_AUDIO;
    e.sample_fmt = sampleFormat;
    e.sample_rate = settings->sampleRate;
    // A zero mask, or one libavutil rejects, leaves an unspecified-order layout that carries only
    // the channel count.
    if (settings->channelLayout == 0 || av_channel_layout_from_mask(&e.ch_layout, settings->channelLayout) < 0) {
        av_channel_layout_uninit(&e.ch_layout);
        e.ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        e.ch_layout.nb_channels = settings->channels;
    }
    e.bit_rate = bitRate();
    e.time_base = AVRational{1, settings->sampleRate};
    // Written back so that the stages before the encoder convert into the format it takes.
    settings->sampleFormat = sampleFormat;
    c.outputStream->time_base = e.time_base;
    if (format->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A rate of zero or below has already made the time base 1/0 above, so the run fails here
    // before the encoder opens.
    if (settings->sampleRate <= 0 || avcodec_open2(&e, c.encoder, nullptr) < 0)
        return fail("Could not open output codec", false);
    if (avcodec_parameters_from_context(c.outputStream->codecpar, &e) < 0)
        return fail("Could not create new stream", false);
    av_dump_format(c.muxer, 0, path.c_str(), 1);

    c.encoderFrame = av_frame_alloc();
    if (!c.encoderFrame) {
        reportInputFrameFailure();
        return -12;
    }
    // With a variable frame size, a 16-bit stereo PCM encoder gets 192000 samples a frame; other
    // encoders get their own frame_size.
    c.frameSize = (c.encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? variableFrameSize : e.frame_size;
    c.encoderFrame->nb_samples = c.frameSize;
    c.encoderFrame->format = sampleFormat;
    const int channels = e.ch_layout.nb_channels;
    // Alignment 1 gives the exact size: 2 channels × 192000 samples × 2 bytes is 768000 bytes.
    frameBufferSize = av_samples_get_buffer_size(nullptr, channels, c.frameSize, sampleFormat, 1);
    c.encoderBuffer = frameBufferSize > 0 ? static_cast<uint8_t*>(av_malloc(frameBufferSize)) : nullptr;
    if (!c.encoderBuffer) return fail("Could not malloc encoder frame buffer", true);
    // The frame's data pointers point into encoderBuffer, so the frame does not own it and the
    // destructor frees the buffer on its own.
    if (avcodec_fill_audio_frame(c.encoderFrame, channels, sampleFormat, c.encoderBuffer, frameBufferSize, 1) < 0)
        return fail("Fill audio frame error", true);
    if (av_channel_layout_copy(&c.encoderFrame->ch_layout, &e.ch_layout) < 0)
        return fail("Fill audio frame error", true);
    c.encoderFrame->sample_rate = e.sample_rate;

    AVDictionary* options = nullptr;
    // The subclass may add muxer options; the dictionary is freed whether or not the header was
    // written.
    headerOptions(&options);
    const int written = avformat_write_header(c.muxer, &options);
    av_dict_free(&options);
    if (written < 0) return fail("Write audio file header error", true);
    return 1;
}

int MuxedOutput::finish() {
    PipelineContext& c = *context;
    // Samples first: a full disk mostly shows while they are written out.
    avio_flush(c.muxer->pb);
    // pb->error holds the first failure of any sample write so far.
    const bool samples = c.muxer->pb->error >= 0;
    // finishFile runs only after a trailer written without error, and gets the descriptor and the
    // offset where the output starts.
    const bool trailer = av_write_trailer(c.muxer) == 0 && finishFile(file_->descriptor(), file_->startOffset());
    // Closing here catches data the system could not write out.
    c.muxer->pb = nullptr;
    const bool closed = file_->close();
    if (!closed) reportLine("%s\n", file_->failure().c_str());
    // A sample error is reported in preference to a header error, so only one of them is reported.
    if (!samples) return fail("Write audio file error", true);
    if (!trailer || !closed) return fail("Write audio file header error", true);
    return 1;
}

// Without open there is nothing to free. Each free call nulls the field it frees, so freeing a
// second time does nothing.
MuxedOutput::~MuxedOutput() {
    if (!context) return;
    PipelineContext& c = *context;
    avcodec_free_context(&c.encoderContext);
    if (c.muxer) {
        c.muxer->pb = nullptr;  // the output file's to close
        avformat_free_context(c.muxer);
        c.muxer = nullptr;
    }
    av_packet_free(&c.encoderPacket);
    // The encoder frame is made and freed by the output alone.
    av_frame_free(&c.encoderFrame);
    av_freep(&c.encoderBuffer);
    // The stream went with the muxer and the format is not allocated here, so both are only
    // cleared.
    c.outputStream = nullptr;
    c.outputFormat = nullptr;
}
