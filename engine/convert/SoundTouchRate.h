#pragma once
// Changes the duration by the stretch factor with SoundTouch's rate
// transposer (pitch moves along); without a stretch it passes everything on.
// Each channel has a SoundTouch of its own, and the channels of a frame are
// stretched side by side on a few threads kept for the run.
#include <memory>
#include <vector>

#include "engine/convert/IConver.h"

namespace soundtouch {
class SoundTouch;
}
class ReSample;
class WorkerPool;

class SoundTouchRate : public IConver {
public:
    SoundTouchRate(ReSample* next, PipelineContext* context);
    ~SoundTouchRate() override;
    int open(IInput* input, IOutput* output, PipelineContext* context) override;
    int process() override;

private:
    bool stretching() const;
    void setUp();
    // Gives every channel its samples of the frame.
    void put(const float* interleaved, int frames);
    void flush();
    // Hands on, in batches, the samples every channel has ready.
    int receiveBatches();
    // Samples one channel holds that another lacks, once all is drained.
    bool channelsDiffer() const;
    int stretch();

    ReSample* next;
    PipelineContext* context;
    int channels = 0;
    int sampleRate = 0;
    int batch = 0;
    bool ended = false;
    std::vector<std::unique_ptr<soundtouch::SoundTouch>> soundTouch;  // one per channel
    std::vector<std::vector<float>> channelSamples;                  // a frame's share of each channel
    std::unique_ptr<WorkerPool> pool;
    std::vector<float> batchBuffer;
};
