/*
 * Looks up an acmod's full-band channels, in A/52 order, from a table of eight modes and appends
 * the LFE last when asked. From the channels' speaker bits it then derives the mask and each
 * channel's WAV position.
 */
#include "encoders/ac3/A52ChannelOrder.h"

#include <algorithm>

namespace {

struct Mode {
    int fullBand;
    AVChannel order[5];
};

// Dual mono carries two independent channels; they stand in for left and right here.
const Mode kModes[8] = {
    {2, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}},
    {1, {AV_CHAN_FRONT_CENTER}},
    {2, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}},
    {3, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT}},
    {3, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_BACK_CENTER}},
    {4, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT, AV_CHAN_BACK_CENTER}},
    {4, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_SIDE_LEFT, AV_CHAN_SIDE_RIGHT}},
    {5, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT, AV_CHAN_SIDE_LEFT, AV_CHAN_SIDE_RIGHT}},
};

}  // namespace

// An acmod outside 0..7 gives 0 channels.
int a52FullBandChannels(int acmod) { return acmod >= 0 && acmod < 8 ? kModes[acmod].fullBand : 0; }

bool a52Channels(int acmod, bool lfe, A52Channels* out) {
    if (acmod < 0 || acmod >= 8) return false;
    const Mode& mode = kModes[acmod];
    A52Channels c;
    c.count = mode.fullBand + (lfe ? 1 : 0);
    for (int i = 0; i < mode.fullBand; ++i) c.a52[i] = mode.order[i];
    if (lfe) c.a52[mode.fullBand] = AV_CHAN_LOW_FREQUENCY;
    // The mask ORs each channel's speaker bit. The next loop gives each channel the count of
    // channels with lower bits. For acmod 7 with LFE, L C R SL SR LFE get WAV indexes 0 2 1 4 5 3.
    for (int i = 0; i < c.count; ++i) c.mask |= uint64_t(1) << c.a52[i];
    // WAV order is ascending speaker bit: count the channels below each one.
    for (int i = 0; i < c.count; ++i)
        c.wavIndex[i] = static_cast<int>(std::count_if(c.a52, c.a52 + c.count,
                                                       [&](AVChannel other) { return other < c.a52[i]; }));
    *out = c;
    return true;
}
