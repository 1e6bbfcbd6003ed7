/*
 * Wraps one FFmpeg encoder: open creates a stream in the caller's format context, sets a fixed 5.0
 * or 5.1 layout and sizes one frame. send then wraps each caller buffer as a frame stamped with a
 * running sample count, and receive hands packets back one at a time after discarding a set number
 * of leading ones. The destructor frees the codec context, packet and frame, including ones left
 * over from a failed open.
 */
#include "encoders/truehd/StreamEncoder.h"

#include "platform/DottedReport.h"
#include "platform/FfmpegError.h"
#include "platform/Reporter.h"

uint64_t streamEncoderChannelMask(int32_t channels) {
    // Any count other than 6 gets the five-channel 5.0 layout, so open rejects every count except
    // 5 and 6 when it compares channel numbers.
    return channels == 6 ? AV_CH_LAYOUT_5POINT1_BACK : AV_CH_LAYOUT_5POINT0_BACK;
}

StreamEncoder::~StreamEncoder() {
    avcodec_free_context(&codecContext);
    av_packet_free(&packet);
    av_frame_free(&frame);
}

int StreamEncoder::open(AVFormatContext* formatContext, AVCodecID id, int32_t sampleRate, int32_t channels,
                        int64_t bitRate, int compliance) {
    // Every failure below returns AVERROR(ENOMEM) whatever the cause, after one report; members
    // already allocated stay for the destructor.
    packet = av_packet_alloc();
    if (!packet) {
        reportDotted("Could not malloc encoder pack");
        return AVERROR(ENOMEM);
    }
    codec = avcodec_find_encoder(id);
    if (!codec) {
        reportDotted("Could not find an TrueHD encoder");
        return AVERROR(ENOMEM);
    }
    stream = avformat_new_stream(formatContext, codec);
    if (!stream) {
        reportFailure("Could not create new stream");
        return AVERROR(ENOMEM);
    }
    stream->time_base = AVRational{1, sampleRate};
    codecContext = avcodec_alloc_context3(codec);
    if (!codecContext) {
        reportFailure("Could not open output codec");
        return AVERROR(ENOMEM);
    }
    codecContext->codec_type = AVMEDIA_TYPE_AUDIO;
    // Takes the codec's first listed sample format, or S16 when the codec lists none.
    codecContext->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    codecContext->sample_rate = sampleRate;
    av_channel_layout_from_mask(&codecContext->ch_layout, streamEncoderChannelMask(channels));
    codecContext->strict_std_compliance = compliance;
    if (bitRate > 0) codecContext->bit_rate = bitRate;
    codecContext->time_base = AVRational{1, sampleRate};
    // FFmpeg's TrueHD encoder warns on opening for more than two channels,
    // which it encodes all the same: that warning is put below the log's
    // level, and an error while opening still shows.
    if (id == AV_CODEC_ID_TRUEHD && channels > 2) codecContext->log_level_offset = AV_LOG_VERBOSE - AV_LOG_WARNING;
    // The channel count is compared before avcodec_open2, so a layout of the wrong size never
    // reaches the encoder.
    const bool opened = codecContext->ch_layout.nb_channels == channels && avcodec_open2(codecContext, codec, nullptr) >= 0;
    // The offset is reset whether opening worked or not, so later encode messages log at their
    // normal level.
    codecContext->log_level_offset = 0;
    if (!opened) {
        reportFailure("Could not open output codec");
        return AVERROR(ENOMEM);
    }
    if (avcodec_parameters_from_context(stream->codecpar, codecContext) < 0) {
        reportFailure("Could not create new stream");
        return AVERROR(ENOMEM);
    }
    frame = av_frame_alloc();
    if (!frame) {
        reportInputFrameFailure();
        return AVERROR(ENOMEM);
    }
    // frame_size is known only after avcodec_open2; for example 6 channels of 40 S16 samples give
    // a bufferSize of 480 bytes.
    frameSize = codecContext->frame_size;
    frame->nb_samples = frameSize;
    frame->format = codecContext->sample_fmt;
    bufferSize = av_samples_get_buffer_size(nullptr, channels, frameSize, codecContext->sample_fmt, 0);
    if (frameSize <= 0 || bufferSize <= 0) {
        reportInputFrameFailure();
        return AVERROR(ENOMEM);
    }
    return 1;
}

bool StreamEncoder::send(const uint8_t* data) {
    int result;
    if (!data) {
        result = avcodec_send_frame(codecContext, nullptr);
    } else {
        // Unref drops the previous frame's data references before avcodec_fill_audio_frame points
        // the frame's planes into the caller's buffer.
        av_frame_unref(frame);
        frame->nb_samples = frameSize;
        frame->format = codecContext->sample_fmt;
        frame->sample_rate = codecContext->sample_rate;
        frame->pts = nextPts;
        av_channel_layout_copy(&frame->ch_layout, &codecContext->ch_layout);
        result = avcodec_fill_audio_frame(frame, codecContext->ch_layout.nb_channels, codecContext->sample_fmt, data,
                                          bufferSize, 0);
        if (result >= 0) result = avcodec_send_frame(codecContext, frame);
        // nextPts advances even when filling or sending failed, so the next frame keeps its place
        // in time.
        nextPts += frameSize;
    }
    if (result < 0) {
        reportLine("Could not encode a %s frame: %s\n", codec->name, ffmpegError(result).c_str());
        return false;
    }
    return true;
}

int StreamEncoder::receive() {
    int result;
    // A packet is received first and dropped only while drops remain; for example, with 2 to drop,
    // the first two are unreffed and the third is returned.
    while ((result = avcodec_receive_packet(codecContext, packet)) >= 0 && packetsToDrop > 0) {
        --packetsToDrop;
        av_packet_unref(packet);
    }
    if (result >= 0) return 1;
    // Both "need more input" and "drained" give 0; the caller tells them apart by whether it has
    // already sent the null frame.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
    reportLine("Could not receive a %s packet: %s\n", codec->name, ffmpegError(result).c_str());
    return -1;
}
