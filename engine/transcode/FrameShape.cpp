/*
 * Records the sample format, rate and channel layout of a first frame so each later frame can be
 * checked against them, and gives a frame with unordered channels the default speaker mask for its
 * count.
 */
#include "engine/transcode/FrameShape.h"

#include "engine/common/ChannelLayouts.h"

FrameShape::~FrameShape() { av_channel_layout_uninit(&layout); }

bool FrameShape::take(const AVFrame* frame) {
    if (frame->format < 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    // The layout is deep-copied, so the frame may be freed afterwards; the destructor
    // uninitialises this copy.
    if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) return false;
    rate = frame->sample_rate;
    format = frame->format;
    return true;
}

bool FrameShape::matches(const AVFrame* frame) const {
    return frame->format == format && frame->sample_rate == rate &&
           av_channel_layout_compare(&frame->ch_layout, &layout) == 0;
}

uint64_t FrameShape::mask() const { return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0; }

void assumeDefaultLayout(AVFrame* frame) {
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) return;
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0) return;
    // The old layout is uninitialised before the new one is written, so a custom channel map it
    // owns is released.
    av_channel_layout_uninit(&frame->ch_layout);
    ffmpegChannelLayout(&frame->ch_layout, defaultLayoutMask(channels), channels);
}
