/*
 * Implements the aften calls over FFmpeg's "ac3" encoder. aften_encode_init checks the parameters,
 * opens the encoder with planar float input and coupling off, and optionally primes it with a
 * block whose packet is thrown away. aften_encode_frame copies each block into the encoder's
 * planes, queues every packet that comes back in ready, and returns one per call. With count 0 it
 * first sends a silent block while the end of the signal is still in the overlap, then flushes the
 * encoder, then drains the queue. The first audio block of each returned frame is parsed to fill
 * status.
 */
#include "encoders/ac3/aften.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "encoders/ac3/A52ChannelOrder.h"
#include "encoders/ac3/Ac3FrameInfo.h"
#include "platform/FfmpegError.h"

// Encoder state reached through AftenContext::private_context. It is created by aften_encode_init
// and deleted by aften_encode_close.
struct AftenPrivate {
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    A52Channels channels;
    std::deque<std::vector<uint8_t>> ready;  // encoded frames not yet handed out
    // Input frames not yet carried by a frame handed to the encoder: a frame
    // also decodes the 256 samples before it, so the last 256 of each block
    // (and the initial samples) only come out with the next frame.
    int pending = A52_INITIAL_SAMPLES;
    // Set once the encoder has been sent the end-of-stream signal; after that, only count-0 calls
    // are accepted.
    bool flushed = false;

    ~AftenPrivate() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
};

namespace {

// Valid fixed rates in kbit/s; 0 is not listed, and checkParameters lets it through separately as
// automatic.
const int kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
// Chosen rate for 1..5 full-band channels when the caller leaves it to us.
const int kDefaultBitrates[] = {96, 192, 256, 384, 448};

bool validBitrate(int kbps) {
    for (int rate : kBitrates)
        if (rate == kbps) return true;
    return false;
}

// S20, S24, S32 and FLT fall to the default of 4 bytes.
int sampleBytes(A52SampleFormat format) {
    switch (format) {
    case A52_SAMPLE_FMT_U8:
    case A52_SAMPLE_FMT_S8: return 1;
    case A52_SAMPLE_FMT_S16: return 2;
    case A52_SAMPLE_FMT_DBL: return 8;
    default: return 4;
    }
}

// Copies count interleaved A/52-order frames into the encoder's planes; the
// rest of the block is silence.
void fillFrame(AftenPrivate* p, const float* samples, int count) {
    const int n = p->channels.count;
    for (int i = 0; i < n; ++i) {
        // Position i of the A/52-ordered input goes to plane wavIndex[i] of the encoder's frame.
        auto* plane = reinterpret_cast<float*>(p->frame->extended_data[p->channels.wavIndex[i]]);
        for (int j = 0; j < count; ++j) plane[j] = samples[j * n + i];
        // With count 0 (and null samples) the copy loop does nothing and the whole plane becomes
        // silence.
        std::memset(plane + count, 0, sizeof(float) * static_cast<size_t>(A52_SAMPLES_PER_FRAME - count));
    }
}

// Collects every packet the encoder has ready; false on an encoder error.
bool collect(AftenPrivate* p) {
    for (;;) {
        int r = avcodec_receive_packet(p->codec, p->packet);
        // EAGAIN (needs more input) and EOF (fully flushed) both end the loop without error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The packet's bytes are copied into the queue before av_packet_unref releases them.
        p->ready.emplace_back(p->packet->data, p->packet->data + p->packet->size);
        av_packet_unref(p->packet);
    }
}

bool encodeBlock(AftenPrivate* p, const float* samples, int count) {
    // The encoder may still reference the frame's buffers from the last send, so they are made
    // writable before they are refilled.
    if (av_frame_make_writable(p->frame) < 0) return false;
    fillFrame(p, samples, count);
    return avcodec_send_frame(p->codec, p->frame) >= 0 && collect(p);
}

bool refuse(const char* why) {
    std::fprintf(stderr, "AC-3 encoder: %s\n", why);
    return false;
}

bool checkParameters(const AftenContext* s) {
    if (s->sample_format != A52_SAMPLE_FMT_FLT) return refuse("only 32-bit float input is supported");
    if (s->params.encoding_mode != AFTEN_ENC_MODE_CBR) return refuse("only constant bit rate is supported");
    if (s->acmod < 0 || s->acmod > 7) return refuse("invalid audio coding mode");
    if (s->lfe != 0 && s->lfe != 1) return refuse("invalid LFE flag");
    // For example, acmod 7 with LFE needs 5 + 1 = 6 channels.
    if (s->channels != a52FullBandChannels(s->acmod) + s->lfe)
        return refuse("channel count does not match the audio coding mode");
    if (!aften_mode_encodable(s->acmod, s->lfe))
        return refuse(s->acmod == 0 ? "dual mono (1+1) cannot be encoded" : "2/2 with LFE cannot be encoded");
    if (s->params.bitrate != 0 && !validBitrate(s->params.bitrate)) return refuse("invalid bit rate");
    return true;
}

AftenPrivate* openEncoder(const AftenContext* s) {
    auto* p = new AftenPrivate();
    a52Channels(s->acmod, s->lfe != 0, &p->channels);
    const AVCodec* codec = avcodec_find_encoder_by_name("ac3");
    p->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    p->frame = av_frame_alloc();
    p->packet = av_packet_alloc();
    if (!p->codec || !p->frame || !p->packet) {
        refuse("out of memory");
        delete p;
        return nullptr;
    }
    // An unset rate takes the default for the full-band count, for example 192 kbit/s for 2/0.
    const int kbps = s->params.bitrate ? s->params.bitrate : aften_default_bitrate(a52FullBandChannels(s->acmod));
    p->codec->sample_rate = s->sample_rate;
    p->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    p->codec->bit_rate = int64_t(kbps) * 1000;
    p->codec->thread_count = s->system.n_threads > 0 ? s->system.n_threads : 1;
    // The layout comes from the channel mask of the acmod and LFE flag, which also sets the
    // encoder's plane order.
    av_channel_layout_from_mask(&p->codec->ch_layout, p->channels.mask);
    // Coupling stays off, as in aften; every channel keeps its own bandwidth code.
    av_opt_set_int(p->codec->priv_data, "channel_coupling", 0, 0);
    int r = avcodec_open2(p->codec, codec, nullptr);
    if (r < 0) {
        std::fprintf(stderr, "AC-3 encoder: cannot open the encoder (%d Hz, %d kbit/s): %s\n", s->sample_rate, kbps,
                     ffmpegError(r).c_str());
        delete p;
        return nullptr;
    }
    // The frame is set up once to match the encoder, and its buffers are reused for every block.
    p->frame->nb_samples = A52_SAMPLES_PER_FRAME;
    p->frame->format = AV_SAMPLE_FMT_FLTP;
    p->frame->sample_rate = s->sample_rate;
    if (av_channel_layout_copy(&p->frame->ch_layout, &p->codec->ch_layout) < 0 || av_frame_get_buffer(p->frame, 0) < 0) {
        refuse("out of memory");
        delete p;
        return nullptr;
    }
    return p;
}

// The encoder keeps the last 256 samples of each block as the start of the
// next transform: a discarded block that ends with the initial samples puts
// them in front of the first real frame.
bool primeWithInitialSamples(AftenPrivate* p, const float* initial) {
    const int n = p->channels.count;
    std::vector<float> block(static_cast<size_t>(A52_SAMPLES_PER_FRAME) * n, 0.0f);
    // The initial frames fill the last 256 slots (offset 1280 * n); the first 1280 slots stay
    // zero.
    std::memcpy(block.data() + static_cast<size_t>(A52_SAMPLES_PER_FRAME - A52_INITIAL_SAMPLES) * n, initial,
                sizeof(float) * A52_INITIAL_SAMPLES * n);
    if (!encodeBlock(p, block.data(), A52_SAMPLES_PER_FRAME)) return false;
    // Packets from the priming block are thrown away, so the first frame handed out starts at the
    // real input.
    p->ready.clear();
    return true;
}

}  // namespace

bool aften_mode_encodable(int acmod, int lfe) { return acmod != 0 && !(acmod == 6 && lfe); }

void aften_set_defaults(AftenContext* s) {
    std::memset(s, 0, sizeof(*s));
    s->params.encoding_mode = AFTEN_ENC_MODE_CBR;
    s->params.bitrate = 0;
    s->params.quality = 240;
    s->params.bitalloc_fast = 0;
    s->params.expstr_search = 8;
    s->system.n_threads = 0;
    s->system.wanted_simd_instructions = {1, 1, 1, 1};
    s->channels = -1;
    s->acmod = -1;
    s->lfe = -1;
    s->sample_rate = -1;
    s->sample_format = A52_SAMPLE_FMT_S16;
}

int aften_encode_init(AftenContext* s) {
    // A context that already has an encoder is refused, so the context must start from
    // aften_set_defaults, which zeroes private_context.
    if (!s || s->private_context) return -1;
    if (!checkParameters(s)) return -1;
    // The thread count and the instruction-set wishes are speed choices
    // FFmpeg makes for itself; they do not change the stream.
    AftenPrivate* p = openEncoder(s);
    if (!p) return -1;
    // With no initial samples the encoder starts without the priming block.
    if (s->initial_samples && !primeWithInitialSamples(p, static_cast<const float*>(s->initial_samples))) {
        refuse("the encoder failed on the initial samples");
        delete p;
        return -1;
    }
    s->private_context = p;
    // status is cleared so that nothing from an earlier run shows before the first frame.
    s->status = AftenStatus{};
    return 0;
}

int aften_encode_frame(AftenContext* s, uint8_t* frameBuffer, const void* samples, int count) {
    AftenPrivate* p = s ? s->private_context : nullptr;
    // Counts outside 0..1536 are refused, and so is new input after the flush or without a sample
    // pointer.
    if (!p || count < 0 || count > A52_SAMPLES_PER_FRAME || (count > 0 && (!samples || p->flushed))) return -1;
    if (count > 0) {
        if (!encodeBlock(p, static_cast<const float*>(samples), count)) return -1;
        // Only the part of a block beyond 1280 frames is still in the overlap. For example, count
        // 1536 leaves 256 pending and count 1000 leaves 0.
        p->pending = count > A52_SAMPLES_PER_FRAME - A52_INITIAL_SAMPLES
                         ? count - (A52_SAMPLES_PER_FRAME - A52_INITIAL_SAMPLES)
                         : 0;
    } else if (p->pending > 0) {
        // The end of the signal still sits in the overlap: one silent block carries it.
        if (!encodeBlock(p, nullptr, 0)) return -1;
        // pending starts at 256, so even when no input was ever sent, the first count-0 call sends
        // a silent block carrying the initial samples.
        p->pending = 0;
    } else if (p->ready.empty() && !p->flushed) {
        p->flushed = true;
        if (avcodec_send_frame(p->codec, nullptr) < 0 || !collect(p)) return -1;
    }
    if (p->ready.empty()) return 0;
    std::vector<uint8_t> out = std::move(p->ready.front());
    p->ready.pop_front();
    // An oversized frame has already been taken off the queue, so it is dropped and the call
    // returns -1.
    if (out.size() > static_cast<size_t>(A52_MAX_CODED_FRAME_SIZE)) return -1;
    std::memcpy(frameBuffer, out.data(), out.size());
    Ac3FrameInfo info;
    // When the frame cannot be parsed, quality and bwcode keep their previous values.
    if (readAc3FrameInfo(out.data(), out.size(), &info)) {
        s->status.quality = info.quality;
        s->status.bwcode = info.bwcode;
    }
    // For example, a 1536-byte frame at 48000 Hz gives 1536*8*48000/1536/1000 = 384 kbit/s.
    s->status.bit_rate = static_cast<int>(int64_t(out.size()) * 8 * s->sample_rate / A52_SAMPLES_PER_FRAME / 1000);
    return static_cast<int>(out.size());
}

int aften_default_bitrate(int fullBandChannels) {
    const int count = static_cast<int>(sizeof kDefaultBitrates / sizeof kDefaultBitrates[0]);
    // Counts below 1 take 96 kbit/s and counts above 5 take 448 kbit/s.
    return kDefaultBitrates[fullBandChannels < 1 ? 0 : fullBandChannels > count ? count - 1 : fullBandChannels - 1];
}

void aften_encode_close(AftenContext* s) {
    if (!s) return;
    delete s->private_context;
    s->private_context = nullptr;
}

void aften_remap_wav_to_a52(void* samples, int count, int channels, A52SampleFormat format, int acmod) {
    // The LFE flag is taken as whatever channels are left over after the full-band count of acmod.
    const int lfe = channels - a52FullBandChannels(acmod);
    A52Channels order;
    // Anything the order table cannot describe leaves the buffer unchanged.
    if (!samples || count <= 0 || (lfe != 0 && lfe != 1) || !a52Channels(acmod, lfe != 0, &order)) return;
    const size_t width = static_cast<size_t>(sampleBytes(format));
    const size_t frameBytes = width * static_cast<size_t>(channels);
    uint8_t wav[A52MaxChannels * 8];
    auto* bytes = static_cast<uint8_t*>(samples);
    for (int j = 0; j < count; ++j) {
        uint8_t* frame = bytes + frameBytes * static_cast<size_t>(j);
        // Each frame is copied aside first so that writing the reordered samples does not
        // overwrite samples still to be read.
        std::memcpy(wav, frame, frameBytes);
        for (int i = 0; i < channels; ++i)
            std::memcpy(frame + width * i, wav + width * static_cast<size_t>(order.wavIndex[i]), width);
    }
}
