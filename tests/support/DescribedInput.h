#pragma once
// A stream that exists only as its description, for stages and outputs that
// only read it.
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "engine/common/IInput.h"
#include "engine/common/StreamDescription.h"

class DescribedInput : public IInput {
public:
    DescribedInput() = default;
    DescribedInput(int channels, uint64_t layout, int rate) {
        d.channels = channels;
        d.channelLayout = layout;
        d.sampleRate = rate;
        d.sampleFormat = AV_SAMPLE_FMT_S16;
    }
    AVFormatContext* formatContext() override { return nullptr; }
    AVCodecContext* codecContext() override { return nullptr; }
    const AVCodec* codec() override { return nullptr; }
    StreamDescription* description() override { return &d; }
    bool open(AVStream*, AVFormatContext*, int) override { return false; }
    StreamDescription d;
};
