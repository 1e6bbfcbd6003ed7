#include "engine/convert/SoundTouchRate.h"

#include <cstdio>
#include <exception>

#include "engine/common/ChannelLayouts.h"
#include "engine/common/IInput.h"
#include "engine/common/PipelineContext.h"
#include "engine/convert/ReSample.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int batchSamples = 192000;

}  // namespace

SoundTouchRate::~SoundTouchRate() { av_channel_layout_uninit(&layout); }

bool SoundTouchRate::stretching() const { return currentSettings.stretchFactor != 0.0; }

int SoundTouchRate::open(IInput* input, IOutput* output, PipelineContext* ctx) {
    context = ctx;
    if (stretching()) {
        const StreamDescription* d = input->description();
        channels = d->channels;
        sampleRate = d->sampleRate;
        if (channels < 1 || channels > maxChannels || sampleRate <= 0) {
            reportLine("Could not stretch a stream of %d channels\n", channels);
            return 0;
        }
        batch = batchSamples / channels;
        ffmpegChannelLayout(&layout, d->channelLayout, channels);
        try {
            batchBuffer.resize(static_cast<size_t>(batch) * channels);
            soundTouch.setSampleRate(static_cast<unsigned>(sampleRate));
            soundTouch.setChannels(static_cast<unsigned>(channels));
            soundTouch.setTempoChange(0.0);
            soundTouch.setPitchSemiTones(0);
            soundTouch.setRate(currentSettings.stretchFactor);
            soundTouch.setSetting(SETTING_USE_QUICKSEEK, 0);
            soundTouch.setSetting(SETTING_USE_AA_FILTER, 1);
        } catch (const std::exception& e) {
            reportLine("Could not set up the stretch (%s)\n", e.what());
            return 0;
        }
        std::fputs("Uses 32bit floating point sample type in processing.\n\n", stderr);
        std::fputs("Tune processing parameters for speech processing.\n", stderr);
    }
    return next->open(input, output, ctx);
}

int SoundTouchRate::receiveBatches() {
    AVFrame* frame = context->filteredFrame;
    for (;;) {
        const unsigned n = soundTouch.receiveSamples(batchBuffer.data(), static_cast<unsigned>(batch));
        if (n == 0) return 0;
        av_frame_unref(frame);
        frame->nb_samples = static_cast<int>(n);
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = sampleRate;
        int r = av_channel_layout_copy(&frame->ch_layout, &layout);
        if (r < 0) return r;
        const int size = static_cast<int>(batchBuffer.size() * sizeof(float));
        r = avcodec_fill_audio_frame(frame, channels, AV_SAMPLE_FMT_FLT,
                                     reinterpret_cast<const uint8_t*>(batchBuffer.data()), size, 1);
        if (r < 0) return r;
        context->currentFrame = frame;
        if ((r = next->process()) < 0) return r;
    }
}

int SoundTouchRate::stretch() {
    if (context->graphState == PipelineContext::graphDrained) {
        soundTouch.flush();
        // The drained batches are ordinary frames for the next stage; the end
        // reaches it once, after them, with an empty frame.
        context->graphState = 0;
        int r = receiveBatches();
        context->graphState = PipelineContext::graphDrained;
        if (r < 0) return r;
        av_frame_unref(context->filteredFrame);
        context->currentFrame = context->filteredFrame;
        r = next->process();
        return r < 0 ? r : 1;
    }
    const AVFrame* frame = context->currentFrame;
    if (frame && frame->nb_samples > 0) {
        if (frame->format != AV_SAMPLE_FMT_FLT || av_channel_layout_compare(&frame->ch_layout, &layout) != 0) {
            reportLine("A frame of another layout or sample format reached the stretch\n");
            return AVERROR(EINVAL);
        }
        soundTouch.putSamples(reinterpret_cast<const float*>(frame->data[0]), static_cast<unsigned>(frame->nb_samples));
    }
    const int r = receiveBatches();
    return r < 0 ? r : 1;
}

int SoundTouchRate::process() {
    if (!stretching()) return next->process();
    if (ended) return 1;
    if (context->graphState == PipelineContext::graphDrained) ended = true;
    try {
        return stretch();
    } catch (const std::exception& e) {
        reportLine("Stretching failed (%s)\n", e.what());
        return -1;
    }
}
