/*
 * Builds test signals, writes them as 16-bit WAV files, encodes them with dcaenc in 512-sample
 * blocks, decodes the result with libavcodec's DTS decoder, and scores decoded channels against
 * the source. encodeSignal returns a stream of frames that decodeDca cuts again by frameBytes, one
 * packet per frame. The decoded planar floats are matched to the source by compareChannel with a
 * sample delay. The deleters in the anonymous namespace let unique_ptr free the FFmpeg objects on
 * every return path of decodeDca.
 */
#include "support/DtsTestKit.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "encoders/dts/dcaenc.h"
#include "support/TestFiles.h"
#include "support/WavBuilder.h"

Planar toneSignal(int channels, int length, double frequency, int sampleRate, double amplitude) {
    Planar s(channels, std::vector<int32_t>(length));
    for (int ch = 0; ch < channels; ++ch)
        for (int t = 0; t < length; ++t)
            s[ch][t] = int32_t(std::lround(amplitude * 2147483647.0 * std::sin(2 * M_PI * frequency * t / sampleRate + ch)));
    return s;
}

Planar bandLimitedNoise(int channels, int length, double amplitude, uint32_t seed) {
    Planar s(channels, std::vector<int32_t>(length));
    uint32_t state = seed;
    for (int ch = 0; ch < channels; ++ch) {
        double y[4] = {};
        for (int t = 0; t < length; ++t) {
            // Linear congruential step; the same state runs on across channels, so each channel
            // gets its own sequence from one seed.
            state = state * 1664525u + 1013904223u;
            // Reading the state as signed and dividing by 2^31 gives white noise in [-1, 1).
            double v = int32_t(state) / 2147483648.0;
            // Four one-pole low-passes: flat to about 1 kHz, then 24 dB per octave down.
            for (double& stage : y) v = stage += 0.12 * (v - stage);
            // The factor 4 makes up level lost in the filters, and the result is clamped to [-1,
            // 1] before scaling to 32 bits.
            s[ch][t] = int32_t(std::lround(amplitude * 2147483647.0 * std::max(-1.0, std::min(1.0, 4.0 * v))));
        }
    }
    return s;
}

void writeWav16(const std::string& path, const Planar& signal, int sampleRate) {
    const auto channels = uint16_t(signal.size());
    // The signal must have at least one channel; every channel is taken to be as long as the
    // first.
    const size_t frames = signal[0].size();
    std::vector<uint8_t> data;
    data.reserve(frames * channels * 2);
    for (size_t t = 0; t < frames; ++t)
        for (uint16_t ch = 0; ch < channels; ++ch) appendLe(data, uint32_t(signal[ch][t]) >> 16, 2);
    writeFile(path, WavBuilder().fmt(1, channels, uint32_t(sampleRate), 16).chunk("data", data).bytes());
}

EncodedStream encodeSignal(const Planar& signal, int sampleRate, int amode, int bitRate, int flags) {
    EncodedStream out;
    dcaenc enc;
    DcaencContext* c = enc.create(sampleRate, amode, bitRate, flags);
    if (!c) return out;
    const int channels = int(signal.size());
    const int length = int(signal[0].size());
    out.frameBytes = enc.outputSize(c);
    // One block holds 512 frames interleaved channel by channel, the layout encodeFrame receives.
    std::vector<int32_t> block(512 * channels);
    std::vector<uint8_t> frame(out.frameBytes);
    for (int start = 0; start < length; start += 512) {
        for (int t = 0; t < 512; ++t)
            for (int ch = 0; ch < channels; ++ch)
                block[t * channels + ch] = start + t < length ? signal[ch][start + t] : 0;
        const int n = enc.encodeFrame(c, block.data(), frame.data());
        // Only the n bytes encodeFrame reports are appended.
        out.bytes.insert(out.bytes.end(), frame.begin(), frame.begin() + n);
        ++out.frames;
    }
    // destroy writes a final flushed frame into the same buffer; it is counted, so 1000 samples
    // give 2 blocks plus 1, 3 frames.
    const int n = enc.destroy(c, frame.data());
    out.bytes.insert(out.bytes.end(), frame.begin(), frame.begin() + n);
    ++out.frames;
    return out;
}

namespace {

struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

bool takeFrames(AVCodecContext* ctx, AVFrame* frame, DecodedAudio& out) {
    for (;;) {
        const int r = avcodec_receive_frame(ctx, frame);
        // EAGAIN means the decoder wants more input and EOF that draining is done; neither is an
        // error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) {
            out.error = "receive failed";
            return false;
        }
        const int channels = frame->ch_layout.nb_channels;
        // The first frame fixes channel count, sample rate and channel names; later frames are
        // checked against them.
        if (out.samples.empty()) {
            out.samples.resize(channels);
            out.sampleRate = frame->sample_rate;
            for (int ch = 0; ch < channels; ++ch) {
                char name[32];
                av_channel_name(name, sizeof name, av_channel_layout_channel_from_index(&frame->ch_layout, ch));
                out.channelNames.push_back(name);
            }
        }
        // Only planar float frames with the first frame's channel count are accepted.
        if (frame->format != AV_SAMPLE_FMT_FLTP || int(out.samples.size()) != channels) {
            out.error = "unexpected frame format or channel change";
            return false;
        }
        for (int ch = 0; ch < channels; ++ch) {
            const float* p = reinterpret_cast<const float*>(frame->extended_data[ch]);
            out.samples[ch].insert(out.samples[ch].end(), p, p + frame->nb_samples);
        }
        // Unreferencing lets the next receive reuse the same frame.
        av_frame_unref(frame);
    }
}

}  // namespace

DecodedAudio decodeDca(const std::vector<uint8_t>& stream, int frameBytes) {
    DecodedAudio out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DTS);
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketCloser> pkt(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!codec || !ctx || !pkt || !frame || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        out.error = "no dca decoder";
        return out;
    }
    // Only whole frames are sent; trailing bytes shorter than frameBytes are ignored.
    for (size_t pos = 0; pos + frameBytes <= stream.size(); pos += frameBytes) {
        // An allocation failure returns with ok false and no error text.
        if (av_new_packet(pkt.get(), frameBytes) < 0) return out;
        std::copy(stream.begin() + pos, stream.begin() + pos + frameBytes, pkt->data);
        const int r = avcodec_send_packet(ctx.get(), pkt.get());
        av_packet_unref(pkt.get());
        if (r < 0) {
            out.error = "frame at byte " + std::to_string(pos) + " refused";
            return out;
        }
        if (!takeFrames(ctx.get(), frame.get(), out)) return out;
    }
    // A null packet starts draining, and takeFrames then collects the frames still held until EOF.
    avcodec_send_packet(ctx.get(), nullptr);
    if (!takeFrames(ctx.get(), frame.get(), out)) return out;
    out.ok = true;
    return out;
}

Comparison compareChannel(const std::vector<int32_t>& source, const std::vector<double>& decoded, int delay) {
    double signal = 0, noise = 0, cross = 0, power = 0;
    // Summation stops at the shorter of the source and the decoded channel shifted by delay.
    for (size_t t = 0; t < source.size() && t + delay < decoded.size(); ++t) {
        // The source is scaled to full scale 1.0 so it compares directly with decoded floats.
        const double s = source[t] / 2147483648.0, d = decoded[t + delay];
        signal += s * s;
        noise += (s - d) * (s - d);
        cross += s * d;
        power += s * s;
    }
    Comparison c;
    // The noise floor of 1e-30 keeps an exact match finite; with no overlap, signal is 0 and the
    // result is minus infinity.
    c.snrDb = 10 * std::log10(signal / std::max(noise, 1e-30));
    // Least-squares gain of decoded against source: a decoded channel at half the source level
    // gives 0.5.
    c.gain = power > 0 ? cross / power : 0;
    return c;
}
