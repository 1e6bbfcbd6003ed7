#pragma once
// What the transcode page offers per output type: layouts, depths, rates,
// bitrates and the default output name, as tables.
#include <cstdint>
#include <string>
#include <vector>

struct TranscodeLayoutRow {
    const char* name;      // FFmpeg's name of the layout
    const char* channels;  // its channels in FFmpeg's order, ", "-separated
    int channelCount;
};

constexpr int transcodeLayoutCount = 27;
extern const TranscodeLayoutRow TranscodeLayouts[transcodeLayoutCount];

struct TranscodeTypeOptions {
    std::vector<int> layoutRows;           // indexes into TranscodeLayouts, in list order
    std::vector<const char*> bitDepths;
    std::vector<const char*> sampleRates;
    std::vector<const char*> bitRates;     // empty: the bitrate choice is disabled
    const char* nameFormat;                // "%s_out.wav"; null where the codec decides
};

// The options of an output type; null for Demux, DCA core and values outside the list.
const TranscodeTypeOptions* transcodeTypeOptions(int outputType);

// Position in a type's layout list of its default layout ("5.1(side)").
int defaultLayoutPosition(int outputType);

// "5.1(side) - FL, FR, FC, LFE, SL, SR"
std::string layoutRowText(const TranscodeLayoutRow& row);
// The layout name of a row text: what comes before the first " - ".
std::string layoutNameOfRowText(const std::string& rowText);
// The most channels a transcode converts: FFmpeg's resampler takes no more.
constexpr int kMaxTranscodeChannels = 64;
// FFmpeg's mask and channel count of a layout the page offers: a row's name,
// or 0 and the count for a count with no speaker layout ("9 channels", up to
// kMaxTranscodeChannels); 0 and 0 for any other text.
void layoutOfName(const std::string& name, uint64_t* mask, int* channels);
// Why a layout name is not taken; empty when it is.
std::string layoutRefusal(const std::string& name);

// The rows a stream of `layoutText` with `channels` channels may become: the
// type's rows in order up to the first with more channels, ending at the
// stream's own layout when it is listed. `selected` is a position in `rows`:
// the stream's layout, else the last row taken; -1 with no row. A count with
// no speaker layout ("9 channels") mixes to no row: only the WAV types write
// it, keeping every channel, and offer just that text as `ownRow`, selected
// (`selected` == rows.size() == 0); the other types offer nothing.
struct FittedLayouts {
    std::vector<int> rows;
    int selected = -1;
    std::string ownRow;
};
FittedLayouts fitLayouts(int outputType, const std::string& layoutText, int channels);

// Default output name from the input path without its extension. For Demux
// the codec text picks the extension; DCA core always gives ".dts".
std::string defaultOutputName(int outputType, const std::string& pathWithoutExtension, const std::string& codecText);
// Only a DTS stream ("dts DTS...", any case) has a core to cut out.
bool hasDcaCore(const std::string& codecText);
// Index of "48000" in a rate list (every list has it).
int defaultRatePosition(const std::vector<const char*>& rates);
