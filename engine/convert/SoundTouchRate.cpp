#include "engine/convert/SoundTouchRate.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include <soundtouch/SoundTouch.h>

#include "engine/input/IInput.h"
#include "engine/transcode/PipelineContext.h"
#include "engine/convert/ReSample.h"
#include "engine/input/StreamDescription.h"
#include "engine/transcode/TranscodeSettings.h"
#include "platform/Reporter.h"
#include "platform/WorkerPool.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int batchSamples = 192000;

// SoundTouch's output, read in place: its pipe interface offers the pointer
// that the class itself keeps protected.
const float* readySamples(soundtouch::SoundTouch& s) { return static_cast<soundtouch::FIFOSamplePipe&>(s).ptrBegin(); }

}  // namespace

SoundTouchRate::SoundTouchRate(ReSample* next, PipelineContext* context) : next(next), context(context) {}

SoundTouchRate::~SoundTouchRate() = default;

bool SoundTouchRate::stretching() const { return currentSettings.stretchFactor != 0.0; }

void SoundTouchRate::setUp() {
    batchBuffer.resize(static_cast<size_t>(batch) * channels);
    channelSamples.resize(channels);
    for (int c = 0; c < channels; ++c) {
        auto s = std::make_unique<soundtouch::SoundTouch>();
        s->setSampleRate(static_cast<unsigned>(sampleRate));
        s->setChannels(1);
        s->setTempoChange(0.0);
        s->setPitchSemiTones(0);
        s->setRate(currentSettings.stretchFactor);
        s->setSetting(SETTING_USE_QUICKSEEK, 0);
        s->setSetting(SETTING_USE_AA_FILTER, 1);
        soundTouch.push_back(std::move(s));
    }
    // One channel stays on the caller's thread; more share the cores.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    pool = std::make_unique<WorkerPool>(std::min(channels, cores) - 1);
}

int SoundTouchRate::open(IInput* input, IOutput* output, PipelineContext* ctx) {
    context = ctx;
    if (stretching()) {
        const StreamDescription* d = input->description();
        channels = d->channels;
        sampleRate = d->sampleRate;
        if (channels < 1 || sampleRate <= 0) {
            reportLine("Could not stretch a stream of %d channels\n", channels);
            return 0;
        }
        batch = batchSamples / channels;
        try {
            setUp();
        } catch (const std::exception& e) {
            reportLine("Could not set up the stretch (%s)\n", e.what());
            return 0;
        }
        std::fputs("Uses 32bit floating point sample type in processing.\n\n", stderr);
        std::fputs("Tune processing parameters for speech processing.\n", stderr);
    }
    return next->open(input, output, ctx);
}

void SoundTouchRate::put(const float* interleaved, int frames) {
    pool->run(channels, [&](int c) {
        std::vector<float>& mono = channelSamples[c];
        mono.resize(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) mono[i] = interleaved[static_cast<size_t>(i) * channels + c];
        soundTouch[c]->putSamples(mono.data(), static_cast<unsigned>(frames));
    });
}

void SoundTouchRate::flush() {
    pool->run(channels, [&](int c) { soundTouch[c]->flush(); });
}

int SoundTouchRate::receiveBatches() {
    AVFrame* frame = context->filteredFrame;
    for (;;) {
        // The channels come out in step; should one ever run ahead, its
        // extra samples wait for the others rather than shift the frame.
        unsigned n = static_cast<unsigned>(batch);
        for (const auto& s : soundTouch) n = std::min(n, s->numSamples());
        if (n == 0) return 0;
        for (int c = 0; c < channels; ++c) {
            const float* from = readySamples(*soundTouch[c]);
            float* to = batchBuffer.data() + c;
            for (unsigned i = 0; i < n; ++i, to += channels) *to = from[i];
            soundTouch[c]->receiveSamples(n);
        }
        av_frame_unref(frame);
        frame->nb_samples = static_cast<int>(n);
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = sampleRate;
        av_channel_layout_default(&frame->ch_layout, channels);
        const int size = static_cast<int>(batchBuffer.size() * sizeof(float));
        int r = avcodec_fill_audio_frame(frame, channels, AV_SAMPLE_FMT_FLT,
                                         reinterpret_cast<const uint8_t*>(batchBuffer.data()), size, 1);
        if (r < 0) return r;
        context->currentFrame = frame;
        if ((r = next->process()) < 0) return r;
    }
}

bool SoundTouchRate::channelsDiffer() const {
    return std::any_of(soundTouch.begin(), soundTouch.end(), [](const auto& s) { return s->numSamples() > 0; });
}

int SoundTouchRate::stretch() {
    if (context->graphState == -1) {
        flush();
        // The drained batches are ordinary frames for the next stage; the end
        // reaches it once, after them, with an empty frame.
        context->graphState = 0;
        int r = receiveBatches();
        context->graphState = -1;
        if (r < 0) return r;
        if (channelsDiffer()) {
            reportLine("The stretched channels came out of different lengths\n");
            return -1;
        }
        av_frame_unref(context->filteredFrame);
        context->currentFrame = context->filteredFrame;
        r = next->process();
        return r < 0 ? r : 1;
    }
    const AVFrame* frame = context->currentFrame;
    if (frame && frame->nb_samples > 0) {
        if (frame->format != AV_SAMPLE_FMT_FLT || frame->ch_layout.nb_channels != channels) {
            reportLine("Dropped a frame of another sample format or channel count\n");
            return 1;
        }
        put(reinterpret_cast<const float*>(frame->data[0]), frame->nb_samples);
    }
    const int r = receiveBatches();
    return r < 0 ? r : 1;
}

int SoundTouchRate::process() {
    if (!stretching()) return next->process();
    if (ended) return 1;
    if (context->graphState == -1) ended = true;
    try {
        return stretch();
    } catch (const std::exception& e) {
        reportLine("Stretching failed (%s)\n", e.what());
        return -1;
    }
}
