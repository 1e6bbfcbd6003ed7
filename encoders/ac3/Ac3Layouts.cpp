/*
 * Holds the tables behind the AC-3 page's layout choice and bit-rate steps, and answers which
 * channels a layout carries. The row index is also the acmod. Each row has a bit mask of full-band
 * channels, and LFE is decided by the flag alone. Slots and list rows come from counting the
 * carried channels in the Ac3Channel order.
 */
#include "encoders/ac3/Ac3Layouts.h"

const Ac3Mode Ac3ModeTable[8] = {{0, "1+1"}, {1, "1/0"}, {2, "2/0"}, {3, "3/0"},
                                 {4, "2/1"}, {5, "3/1"}, {6, "2/2"}, {7, "3/2"}};
// Counts of full-band channels per acmod; the setUp channel check and the page both read them.
const int Ac3AcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// The same array under the page's name, not a copy.
const int (&Ac3PageAcmodChannels)[8] = Ac3AcmodChannels;
const char* const Ac3LayoutTexts[8] = {"1+1 = (Ch1,Ch2)", "1/0 = (C)",       "2/0 = (L,R)",
                                       "3/0 = (L,R,C)",   "2/1 = (L,R,S)",   "3/1 = (L,R,C,S)",
                                       "2/2 = (L,R,SL,SR)", "3/2 = (L,R,C,SL,SR)"};
const char* const Ac3ChannelNames[Ac3ChannelCount] = {"L", "R", "C", "LFE", "S", "SL", "SR"};
const int Ac3BitrateSteps[Ac3BitrateStepCount] = {0,   32,  40,  48,  56,  64,  80,  96,  112, 128,
                                                  160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

namespace {

// Full-band channels of each layout, as bits of Ac3Channel.
constexpr unsigned bit(Ac3Channel c) { return 1u << c; }
// Bits for the full-band channels only; LFE is never set here.
const unsigned Ac3ChannelSlots[8] = {
    bit(Ac3L) | bit(Ac3R),
    bit(Ac3C),
    bit(Ac3L) | bit(Ac3R),
    bit(Ac3L) | bit(Ac3R) | bit(Ac3C),
    bit(Ac3L) | bit(Ac3R) | bit(Ac3S),
    bit(Ac3L) | bit(Ac3R) | bit(Ac3C) | bit(Ac3S),
    bit(Ac3L) | bit(Ac3R) | bit(Ac3SL) | bit(Ac3SR),
    bit(Ac3L) | bit(Ac3R) | bit(Ac3C) | bit(Ac3SL) | bit(Ac3SR),
};

}  // namespace

bool ac3LayoutHas(int layout, bool lfe, Ac3Channel channel) {
    // A row or channel out of range is treated as not carried.
    if (layout < 0 || layout > 7 || channel < 0 || channel >= Ac3ChannelCount) return false;
    if (channel == Ac3Lfe) return lfe;
    return (Ac3ChannelSlots[layout] & bit(channel)) != 0;
}

// For example, layout 7 with LFE and channel SL: L, R, C and LFE come before it and S is not
// carried, so the slot is 4.
int ac3SlotOf(int layout, bool lfe, Ac3Channel channel) {
    if (!ac3LayoutHas(layout, lfe, channel)) return -1;
    int slot = 0;
    for (int c = 0; c < channel; ++c) slot += ac3LayoutHas(layout, lfe, static_cast<Ac3Channel>(c)) ? 1 : 0;
    return slot;
}

// rows needs room for Ac3ChannelCount entries; at most 6 are filled, since the masks never set S
// together with SL or SR.
int ac3RowsOf(int layout, bool lfe, Ac3Channel rows[Ac3ChannelCount]) {
    int n = 0;
    for (int c = 0; c < Ac3ChannelCount; ++c)
        if (ac3LayoutHas(layout, lfe, static_cast<Ac3Channel>(c))) rows[n++] = static_cast<Ac3Channel>(c);
    return n;
}

// Both an unknown rate and 0 map to step 0, the automatic position.
int ac3BitrateStepOf(int kbps) {
    for (int i = 0; i < Ac3BitrateStepCount; ++i)
        if (Ac3BitrateSteps[i] == kbps) return i;
    return 0;
}
