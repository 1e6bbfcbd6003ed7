#pragma once
// Changes the duration by the stretch factor with SoundTouch's rate
// transposer (pitch moves along); without a stretch it passes everything on.
// Each channel has a SoundTouch of its own: the channels of a batch are
// stretched side by side on a few threads kept for the run, while the
// caller goes on decoding the next batch.
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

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
    // Starts giving every channel its share of the gathered frames.
    void startPut();
    // Takes, interleaved, the samples every channel has ready.
    void takeStretched();
    // Hands what was taken to the next stage in batches.
    int handOn();
    // Samples one channel holds that another lacks, once all is drained.
    bool channelsDiffer() const;
    int stretchBatch();
    int drain();

    ReSample* next;
    PipelineContext* context;
    int channels = 0;
    int sampleRate = 0;
    AVChannelLayout layout = {};  // of the stream, given to every batch
    int batch = 0;
    bool ended = false;
    std::vector<std::unique_ptr<soundtouch::SoundTouch>> soundTouch;  // one per channel
    std::vector<float> gathered;                                     // interleaved frames not yet put
    std::vector<float> putting;                                      // the frames being put
    std::vector<std::vector<float>> channelSamples;                  // their share of each channel
    std::vector<float> stretched;                                    // taken, not yet handed on
    // Last, so that it stops before anything its tasks use goes.
    std::unique_ptr<WorkerPool> pool;
};
