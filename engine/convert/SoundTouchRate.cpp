#include "engine/convert/SoundTouchRate.h"

#include <algorithm>
#include <exception>

#include <soundtouch/SoundTouch.h>

#include "engine/common/ChannelLayouts.h"
#include "engine/common/IInput.h"
#include "engine/common/PipelineContext.h"
#include "engine/convert/ReSample.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/ProcessorCount.h"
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

// A run that failed or was cancelled may leave a batch being put.
SoundTouchRate::~SoundTouchRate() {
    pool.reset();
    av_channel_layout_uninit(&layout);
}

bool SoundTouchRate::stretching() const { return currentSettings.stretchFactor != 0.0; }

void SoundTouchRate::setUp() {
    const size_t batchFloats = static_cast<size_t>(batch) * channels;
    gathered.reserve(batchFloats * 2);
    putting.reserve(batchFloats * 2);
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
    // One channel stays on the caller's thread; more get a thread each, as
    // far as there are cores.
    pool = std::make_unique<WorkerPool>(channels == 1 ? 0 : std::min(channels, processorCount()));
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
        ffmpegChannelLayout(&layout, d->channelLayout, channels);
        try {
            setUp();
        } catch (const std::exception& e) {
            reportLine("Could not set up the stretch (%s)\n", e.what());
            return 0;
        }
    }
    return next->open(input, output, ctx);
}

// The pool's threads are not Wine threads: their tasks only call SoundTouch,
// and a failure comes back to this thread as an exception to be reported here.
void SoundTouchRate::startPut() {
    putting.swap(gathered);
    gathered.clear();
    const int frames = static_cast<int>(putting.size() / channels);
    pool->start(channels, [this, frames](int c) {
        std::vector<float>& mono = channelSamples[c];
        mono.resize(static_cast<size_t>(frames));
        const float* from = putting.data() + c;
        for (int i = 0; i < frames; ++i, from += channels) mono[i] = *from;
        soundTouch[c]->putSamples(mono.data(), static_cast<unsigned>(frames));
    });
}

void SoundTouchRate::takeStretched() {
    // The channels come out in step; should one ever run ahead, its extra
    // samples wait for the others rather than shift the frame.
    unsigned n = soundTouch[0]->numSamples();
    for (const auto& s : soundTouch) n = std::min(n, s->numSamples());
    if (n == 0) return;
    const size_t base = stretched.size();
    stretched.resize(base + static_cast<size_t>(n) * channels);
    for (int c = 0; c < channels; ++c) {
        const float* from = readySamples(*soundTouch[c]);
        float* to = stretched.data() + base + c;
        for (unsigned i = 0; i < n; ++i, to += channels) *to = from[i];
        soundTouch[c]->receiveSamples(n);
    }
}

int SoundTouchRate::handOn() {
    AVFrame* frame = context->filteredFrame;
    const size_t frames = stretched.size() / channels;
    int r = 0;
    for (size_t at = 0; at < frames && r >= 0; at += static_cast<size_t>(batch)) {
        const int n = static_cast<int>(std::min(frames - at, static_cast<size_t>(batch)));
        av_frame_unref(frame);
        frame->nb_samples = n;
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = sampleRate;
        r = av_channel_layout_copy(&frame->ch_layout, &layout);
        if (r < 0) break;
        r = avcodec_fill_audio_frame(frame, channels, AV_SAMPLE_FMT_FLT,
                                     reinterpret_cast<const uint8_t*>(stretched.data() + at * channels),
                                     static_cast<int>(sizeof(float)) * n * channels, 1);
        if (r < 0) break;
        context->currentFrame = frame;
        r = next->process();
    }
    stretched.clear();
    return r < 0 ? r : 0;
}

bool SoundTouchRate::channelsDiffer() const {
    return std::any_of(soundTouch.begin(), soundTouch.end(), [](const auto& s) { return s->numSamples() > 0; });
}

int SoundTouchRate::stretchBatch() {
    const AVFrame* frame = context->currentFrame;
    if (frame && frame->nb_samples > 0) {
        if (frame->format != AV_SAMPLE_FMT_FLT || av_channel_layout_compare(&frame->ch_layout, &layout) != 0) {
            reportLine("A frame of another layout or sample format reached the stretch\n");
            return AVERROR(EINVAL);
        }
        const float* samples = reinterpret_cast<const float*>(frame->data[0]);
        gathered.insert(gathered.end(), samples, samples + static_cast<size_t>(frame->nb_samples) * channels);
    }
    // Decoders give frames as small as 40 samples: the threads are woken for
    // a batch's worth at a time. While they put it, the last batch's samples
    // go on down the chain and the caller decodes the next one.
    if (gathered.size() < static_cast<size_t>(batch) * channels) return 1;
    pool->wait();
    takeStretched();
    startPut();
    const int r = handOn();
    return r < 0 ? r : 1;
}

int SoundTouchRate::drain() {
    pool->wait();
    takeStretched();
    if (!gathered.empty()) startPut();
    pool->run(channels, [this](int c) { soundTouch[c]->flush(); });
    takeStretched();
    // The drained batches are ordinary frames for the next stage; the end
    // reaches it once, after them, with an empty frame.
    context->graphState = 0;
    int r = handOn();
    context->graphState = PipelineContext::graphDrained;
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

int SoundTouchRate::process() {
    if (!stretching()) return next->process();
    if (ended) return 1;
    if (context->graphState == PipelineContext::graphDrained) ended = true;
    try {
        return ended ? drain() : stretchBatch();
    } catch (const std::exception& e) {
        reportLine("Stretching failed (%s)\n", e.what());
        return -1;
    }
}
