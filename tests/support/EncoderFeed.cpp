/*
 * Drives an FFmpeg encoder set up in a PipelineContext: feedEncoder cuts interleaved 32-bit
 * samples into frames of c.frameSize, putSample converts each into the frame's sample format, and
 * writePackets sends the encoded packets to the muxer after every send and after the final flush.
 * noiseSamples makes reproducible input.
 */
#include "support/EncoderFeed.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/common/PipelineContext.h"

namespace {

void putSample(AVFrame* frame, int index, int channel, int channels, int32_t value) {
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int bytes = av_get_bytes_per_sample(format);
    // Planar formats keep each channel in its own plane; packed ones interleave, so packed S16
    // with 2 channels puts index 3 channel 1 at byte (3*2+1)*2 = 14.
    uint8_t* at = planar ? frame->extended_data[channel] + size_t(index) * bytes
                         : frame->extended_data[0] + (size_t(index) * channels + channel) * bytes;
    // Comparing the packed form lets planar and packed variants share one case; other formats
    // leave the sample unwritten.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16: {
        // The top 16 bits of the 32-bit sample.
        const int16_t v = int16_t(value >> 16);
        std::memcpy(at, &v, 2);
        break;
    }
    case AV_SAMPLE_FMT_S32: std::memcpy(at, &value, 4); break;
    case AV_SAMPLE_FMT_FLT: {
        // Dividing by 2^31 maps full scale to [-1, 1).
        const float v = float(value / 2147483648.0);
        std::memcpy(at, &v, 4);
        break;
    }
    default: break;
    }
}

bool writePackets(PipelineContext& c) {
    for (;;) {
        int r = avcodec_receive_packet(c.encoderContext, c.encoderPacket);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        c.encoderPacket->stream_index = c.outputStream->index;
        // Timestamps are converted from the encoder's time base to the stream's before writing.
        av_packet_rescale_ts(c.encoderPacket, c.encoderContext->time_base, c.outputStream->time_base);
        r = av_write_frame(c.muxer, c.encoderPacket);
        av_packet_unref(c.encoderPacket);
        if (r < 0) return false;
    }
}

}  // namespace

bool feedEncoder(PipelineContext& c, const std::vector<int32_t>& samples, int channels) {
    const int total = int(samples.size() / channels);
    // When the encoder accepts a short last frame it gets only the remaining samples; otherwise
    // the last frame is padded with zeros, so 4000 samples at frameSize 1536 end with 928 real
    // samples either way.
    const bool shortLast = c.encoder->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    AVFrame* frame = c.encoderFrame;
    for (int start = 0; start < total; start += c.frameSize) {
        const int n = std::min(c.frameSize, total - start);
        frame->nb_samples = shortLast ? n : c.frameSize;
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int ch = 0; ch < channels; ++ch)
                putSample(frame, i, ch, channels, i < n ? samples[size_t(start + i) * channels + ch] : 0);
        // The pts is the index of the frame's first sample.
        frame->pts = start;
        if (avcodec_send_frame(c.encoderContext, frame) < 0 || !writePackets(c)) return false;
    }
    // A null frame flushes the encoder and the remaining packets are written.
    return avcodec_send_frame(c.encoderContext, nullptr) == 0 && writePackets(c);
}

std::vector<int32_t> noiseSamples(int frames, int channels, uint32_t seed) {
    std::vector<int32_t> out(size_t(frames) * channels);
    uint32_t x = seed;
    for (int32_t& s : out) {
        x = x * 1664525u + 1013904223u;
        // The low 8 bits are cleared, then dividing by 4 keeps the magnitude within 2^29, a
        // quarter of full scale.
        s = int32_t(x & 0xFFFFFF00u) / 4;  // well below full scale, clean low byte
    }
    return out;
}
