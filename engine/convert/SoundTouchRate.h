#pragma once
// Changes the duration by the stretch factor with SoundTouch's rate
// transposer (pitch moves along); without a stretch it passes everything on.
#include <vector>

#include <soundtouch/SoundTouch.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/convert/IConver.h"

class ReSample;

class SoundTouchRate : public IConver {
public:
    SoundTouchRate(ReSample* next, PipelineContext* context) : next(next), context(context) {}
    ~SoundTouchRate() override;
    int open(IInput* input, IOutput* output, PipelineContext* context) override;
    int process() override;

    static constexpr int maxChannels = 16;

private:
    bool stretching() const;
    // Hands every batch SoundTouch has ready to the next stage.
    int receiveBatches();
    int stretch();

    ReSample* next;
    PipelineContext* context;
    int channels = 0;
    int sampleRate = 0;
    AVChannelLayout layout = {};  // of the stream, given to every batch
    int batch = 0;
    bool ended = false;
    soundtouch::SoundTouch soundTouch;
    std::vector<float> batchBuffer;
};
