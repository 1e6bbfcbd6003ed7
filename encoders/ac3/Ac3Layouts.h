#pragma once
// The AC-3 encode page's layouts, channel slots and bit rates, and the coding
// mode the job takes from a layout row.
#include <cstdint>

// Row of the layout choice -> audio coding mode and its name.
struct Ac3Mode {
    int acmod;
    const char* name;
};
extern const Ac3Mode Ac3ModeTable[8];
// Full-band channels of each acmod; the page reads the same counts per layout row.
extern const int Ac3AcmodChannels[8];
extern const int (&Ac3PageAcmodChannels)[8];
// The layout choice's texts; the row is the acmod.
extern const char* const Ac3LayoutTexts[8];

// Channels in slot order: L, R, C, LFE, S, SL, SR.
enum Ac3Channel { Ac3L = 0, Ac3R, Ac3C, Ac3Lfe, Ac3S, Ac3SL, Ac3SR, Ac3ChannelCount };
extern const char* const Ac3ChannelNames[Ac3ChannelCount];

// Whether a layout (0..7) carries a channel; LFE only while lfe is set.
bool ac3LayoutHas(int layout, bool lfe, Ac3Channel channel);
// Slot and list row of a channel: the channels of the layout that come before
// it in slot order. -1 when the layout does not carry it.
int ac3SlotOf(int layout, bool lfe, Ac3Channel channel);
// The channels of a layout in slot order; their number.
int ac3RowsOf(int layout, bool lfe, Ac3Channel rows[Ac3ChannelCount]);

// Trackbar positions 0..19 in kbit/s; 0 means automatic.
constexpr int Ac3BitrateStepCount = 20;
extern const int Ac3BitrateSteps[Ac3BitrateStepCount];
// Position of a rate among the steps, 0 when it is not one.
int ac3BitrateStepOf(int kbps);
