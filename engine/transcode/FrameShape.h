#pragma once
// What the converter chain is built for: the channel layout, sample rate and
// sample format of the first decoded frame. Every later frame must have the
// same, or its samples would be read as another shape.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

class FrameShape {
public:
    FrameShape() = default;
    ~FrameShape();
    FrameShape(const FrameShape&) = delete;
    FrameShape& operator=(const FrameShape&) = delete;

    // Takes the shape of the frame; false when it has none that can be converted.
    bool take(const AVFrame* frame);
    bool matches(const AVFrame* frame) const;

    int channels() const { return layout.nb_channels; }
    int sampleRate() const { return rate; }
    int sampleFormat() const { return format; }
    // The layout's channel mask; 0 when its channels are not in FFmpeg's order.
    uint64_t mask() const;

private:
    AVChannelLayout layout = {};
    int rate = 0;
    int format = -1;
};

// A frame whose channels are not in FFmpeg's speaker order (none stated, or
// an order of its own) gets the layout this program assumes for its channel
// count, as the stream's description does: the chain converts speaker masks.
void assumeDefaultLayout(AVFrame* frame);
