/*
 * Maps channel counts to default layout masks from a fixed table and builds FFmpeg layouts from
 * masks, falling back to FFmpeg's default for the count when the mask is missing or disagrees.
 * Layout texts use FFmpeg's own description when the mask's bit count matches the channels, and
 * otherwise a list of FFmpeg's channel names.
 */
#include "engine/common/ChannelLayouts.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

struct DefaultLayout {
    int channels;
    uint64_t mask;
};

// The newer library guesses differently for 3 and 4 channels; users know these.
const DefaultLayout defaults[] = {
    {1, AV_CH_LAYOUT_MONO},          {2, AV_CH_LAYOUT_STEREO},     {3, AV_CH_LAYOUT_2POINT1},
    {4, AV_CH_LAYOUT_4POINT0},       {5, AV_CH_LAYOUT_5POINT0_BACK}, {6, AV_CH_LAYOUT_5POINT1_BACK},
    {7, AV_CH_LAYOUT_6POINT1},       {8, AV_CH_LAYOUT_7POINT1},    {16, AV_CH_LAYOUT_HEXADECAGONAL},
};

int maskChannelCount(uint64_t mask) { return __builtin_popcountll(mask); }

}  // namespace

uint64_t defaultLayoutMask(int channels) {
    for (const DefaultLayout& d : defaults)
        if (d.channels == channels) return d.mask;
    // Counts that are not in the table, such as 9 or 12, give 0, the value that means no mask.
    return 0;
}

void ffmpegChannelLayout(AVChannelLayout* layout, uint64_t mask, int channels) {
    // A zero mask, one FFmpeg refuses, or one with the wrong channel count, such as six bits for 8
    // channels, gets FFmpeg's default; the uninit first clears whatever from_mask left in the
    // layout.
    if (mask == 0 || av_channel_layout_from_mask(layout, mask) < 0 || layout->nb_channels != channels) {
        av_channel_layout_uninit(layout);
        av_channel_layout_default(layout, channels);
    }
}

bool withoutSpeakerLayout(uint64_t mask, int channels) {
    if (mask != 0 || channels <= 0) return false;
    AVChannelLayout assumed = {};
    ffmpegChannelLayout(&assumed, 0, channels);
    // FFmpeg's default for a count it has no layout for is unspecified order, not native order.
    const bool unordered = assumed.order != AV_CHANNEL_ORDER_NATIVE;
    av_channel_layout_uninit(&assumed);
    return unordered;
}

std::string channelLayoutText(int channels, uint64_t mask) {
    if (channels <= 0) channels = maskChannelCount(mask);
    if (mask == 0) return std::to_string(channels) + " channels";
    // When the mask's bit count differs from channels, FFmpeg's description is skipped and the
    // name list is used.
    if (channels == maskChannelCount(mask)) {
        AVChannelLayout layout;
        if (av_channel_layout_from_mask(&layout, mask) == 0) {
            char buf[256];
            int n = av_channel_layout_describe(&layout, buf, sizeof buf);
            av_channel_layout_uninit(&layout);
            // n is the size FFmpeg needs; a larger value means the text was cut short, so the name
            // list is used instead.
            if (n > 0 && static_cast<size_t>(n) <= sizeof buf) return buf;
        }
    }
    std::string text = std::to_string(channels) + " channels (";
    bool first = true;
    for (int bit = 0; bit < 64; ++bit) {
        if (!(mask & (UINT64_C(1) << bit))) continue;
        char name[32];
        // Bits that FFmpeg has no name for are left out of the list.
        if (av_channel_name(name, sizeof name, static_cast<AVChannel>(bit)) < 0) continue;
        if (!first) text += '+';
        text += name;
        first = false;
    }
    return text + ")";
}
