/*
 * Holds the fixed tables behind the transcode page's choices and the lookups over them.
 * TranscodeLayouts lists each speaker layout once, and each output type's entry in kTypes names
 * the rows it offers by index, together with its depths, rates, bitrates and output name pattern.
 * transcodeTypeOptions maps an output type to that entry, and the other lookups start from it:
 * fitting rows to an input stream, finding the preselected layout and rate, and filling in the
 * name pattern. Layout names, or "N channels" texts, resolve through FFmpeg to a mask and a
 * channel count, or to the reason they are refused.
 */
#include "engine/transcode/TranscodeOptionLists.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/common/ChannelLayouts.h"
#include "engine/common/OutputType.h"

// Rows run in order of channel count, apart from "downmix" at the end. The per-type lists below
// keep that order, and fitLayouts relies on it when it stops at the first row with too many
// channels.
const TranscodeLayoutRow TranscodeLayouts[transcodeLayoutCount] = {
    {"mono", "FC", 1},
    {"stereo", "FL, FR", 2},
    {"2.1", "FL, FR, LFE", 3},
    {"3.0", "FL, FR, FC", 3},
    {"3.0(back)", "FL, FR, BC", 3},
    {"4.0", "FL, FR, FC, BC", 4},
    {"quad", "FL, FR, BL, BR", 4},
    {"quad(side)", "FL, FR, SL, SR", 4},
    {"3.1", "FL, FR, FC, LFE", 4},
    {"5.0", "FL, FR, FC, BL, BR", 5},
    {"5.0(side)", "FL, FR, FC, SL, SR", 5},
    {"4.1", "FL, FR, FC, LFE, BC", 5},
    {"5.1", "FL, FR, FC, LFE, BL, BR", 6},
    {"5.1(side)", "FL, FR, FC, LFE, SL, SR", 6},
    {"6.0", "FL, FR, FC, BC, SL, SR", 6},
    {"6.0(front)", "FL, FR, FLC, FRC, SL, SR", 6},
    {"hexagonal", "FL, FR, FC, BL, BR, BC", 6},
    {"6.1", "FL, FR, FC, LFE, BC, SL, SR", 7},
    {"6.1(back)", "FL, FR, FC, LFE, BL, BR, BC", 7},
    {"6.1(front)", "FL, FR, LFE, FLC, FRC, SL, SR", 7},
    {"7.0", "FL, FR, FC, BL, BR, SL, SR", 7},
    {"7.0(front)", "FL, FR, FC, FLC, FRC, SL, SR", 7},
    {"7.1", "FL, FR, FC, LFE, BL, BR, SL, SR", 8},
    {"7.1(wide)", "FL, FR, FC, LFE, BL, BR, FLC, FRC", 8},
    {"7.1(wide-side)", "FL, FR, FC, LFE, FLC, FRC, SL, SR", 8},
    {"octagonal", "FL, FR, FC, BL, BR, BC, SL, SR", 8},
    {"downmix", "DL, DR", 2},
};

namespace {

const std::vector<int> kAllLayouts = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                      14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
const std::vector<int> TranscodeAc3Layouts = {0, 1, 2, 3, 5, 7, 8, 10, 11, 12, 13};
const std::vector<int> TranscodeDtsLayouts = {0, 1, 2, 7, 10, 13};
const std::vector<int> TranscodeAacLayouts = {0, 1, 3, 5, 10, 13, 22};

const std::vector<const char*> TranscodeBitDepths = {"16", "24", "32"};
const std::vector<const char*> kSixteen = {"16"};
const std::vector<const char*> TranscodeSampleRates = {"8000",  "11025", "16000", "22050",
                                                       "32000", "44100", "48000", "64000"};
const std::vector<const char*> TranscodeAc3Rates = {"32000", "44100", "48000"};
const std::vector<const char*> TranscodeDtsRates = {"44100", "48000"};
const std::vector<const char*> TranscodeFlacRates = {"44100", "48000"};
const std::vector<const char*> TranscodeAacRates = {"44100", "48000", "64000", "88200", "96000"};
const std::vector<const char*> TranscodeAc3Bitrates = {"192000", "224000", "256000", "320000", "384000",
                                                       "448000", "512000", "576000", "640000"};
const std::vector<const char*> TranscodeDtsBitrates = {"768000",  "960000",  "1024000", "1152000",
                                                       "1280000", "1344000", "1408000", "1411200",
                                                       "1472000", "1509000", "1536000"};
const std::vector<const char*> TranscodeAacBitrates = {"0",      "40000",  "48000",  "56000",  "64000",  "80000",
                                                       "112000", "160000", "192000", "224000", "256000", "320000"};

// Indexed directly by the output type value, so the entries must stay in that value order. The
// DEMUX entry is empty and transcodeTypeOptions never returns it.
const TranscodeTypeOptions kTypes[] = {
    {kAllLayouts, TranscodeBitDepths, TranscodeSampleRates, {}, "%s_out.wavs"},                 // WAVS
    {TranscodeAc3Layouts, kSixteen, TranscodeAc3Rates, TranscodeAc3Bitrates, "%s_out.ac3"},  // AC3
    {TranscodeDtsLayouts, kSixteen, TranscodeDtsRates, TranscodeDtsBitrates, "%s_out.dts"},  // DTS
    {kAllLayouts, TranscodeBitDepths, TranscodeSampleRates, {}, "%s_out.wav"},                  // WAV_RF64
    {kAllLayouts, kSixteen, TranscodeFlacRates, {}, "%s_out.flac"},                             // FLAC
    {},                                                                                         // DEMUX
    {TranscodeAacLayouts, kSixteen, TranscodeAacRates, TranscodeAacBitrates, "%s_out.aac"},  // AAC
};

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string named(const char* format, const std::string& stem) {
    std::string name = format;
    // Replaces the first "%s": named("%s_out.ac3", "film") gives "film_out.ac3".
    return name.replace(name.find("%s"), 2, stem);
}

}  // namespace

const TranscodeTypeOptions* transcodeTypeOptions(int outputType) {
    if (outputType < 0 || outputType > AAC || outputType == DEMUX) return nullptr;
    return &kTypes[outputType];
}

int defaultLayoutPosition(int outputType) {
    const TranscodeTypeOptions* options = transcodeTypeOptions(outputType);
    if (!options) return -1;
    // For the DTS list, row 13 ("5.1(side)") sits at position 5, which is returned; -1 comes back
    // only when a list lacks that row.
    for (size_t i = 0; i < options->layoutRows.size(); ++i)
        if (std::strcmp(TranscodeLayouts[options->layoutRows[i]].name, "5.1(side)") == 0) return static_cast<int>(i);
    return -1;
}

std::string layoutRowText(const TranscodeLayoutRow& row) { return std::string(row.name) + " - " + row.channels; }

std::string layoutNameOfRowText(const std::string& rowText) { return rowText.substr(0, rowText.find(" - ")); }

namespace {

// The count of "N channels", N a plain number; 0 for any other text and -1
// for a count past kMaxTranscodeChannels. Nothing longer is read, as FFmpeg
// would build a layout of any size first.
int channelCountOfText(const std::string& name) {
    const std::string suffix = " channels";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return 0;
    const std::string digits = name.substr(0, name.size() - suffix.size());
    // digits is never empty here, because the length test above leaves at least one character. A
    // leading zero is refused, so "09 channels" gives 0.
    if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    // The length test comes first, so atoi never sees more than three digits: "65 channels" and
    // "1000 channels" both give -1.
    if (digits.size() > 3 || std::atoi(digits.c_str()) > kMaxTranscodeChannels) return -1;
    return std::atoi(digits.c_str());
}

}  // namespace

void layoutOfName(const std::string& name, uint64_t* mask, int* channels) {
    *mask = 0;
    *channels = 0;
    for (const TranscodeLayoutRow& row : TranscodeLayouts) {
        // Only an exact, case-sensitive row name matches, and the first match ends the call
        // whether or not FFmpeg parses it.
        if (name != row.name) continue;
        AVChannelLayout layout = {};
        // If the parse fails or the order is not native, both outputs stay at 0, which
        // layoutRefusal then reports as unknown.
        if (av_channel_layout_from_string(&layout, row.name) == 0 && layout.order == AV_CHANNEL_ORDER_NATIVE) {
            *mask = layout.u.mask;
            *channels = layout.nb_channels;
        }
        av_channel_layout_uninit(&layout);
        return;
    }
    const int count = channelCountOfText(name);
    // A count text keeps mask 0. It sets channels only when withoutSpeakerLayout accepts a zero
    // mask with that count.
    if (count > 0 && withoutSpeakerLayout(0, count)) *channels = count;
}

std::string layoutRefusal(const std::string& name) {
    uint64_t mask = 0;
    int channels = 0;
    layoutOfName(name, &mask, &channels);
    if (channels > 0) return {};
    // Only a count past the limit gets its own message, e.g. "70 channels" gives "...more channels
    // than the 64 a transcode converts". Every other failure is reported as unknown.
    if (channelCountOfText(name) < 0)
        return "Channel layout " + name + " has more channels than the " + std::to_string(kMaxTranscodeChannels) +
               " a transcode converts";
    return "Unknown channel layout " + name;
}

FittedLayouts fitLayouts(int outputType, const std::string& layoutText, int channels) {
    FittedLayouts fitted;
    const TranscodeTypeOptions* options = transcodeTypeOptions(outputType);
    if (!options) return fitted;
    // Numbered channels mix to no speakers: only the WAV types write them,
    // and only all of them.
    if (withoutSpeakerLayout(0, channels) && layoutText == channelLayoutText(channels, 0)) {
        if (outputType == WAVS || outputType == WAV_RF64) {
            fitted.ownRow = layoutText;
            fitted.selected = 0;
        }
        return fitted;
    }
    // AC-3 with "5.1" and 6 channels takes rows 0,1,2,3,5,7,8,10,11,12, stops at 12 on the name,
    // and selects position 9. A stream of 7 or fewer channels stops at an earlier row, before
    // "downmix" at the end of kAllLayouts.
    for (int row : options->layoutRows) {
        if (TranscodeLayouts[row].channelCount > channels) break;
        fitted.rows.push_back(row);
        if (layoutText == TranscodeLayouts[row].name) break;
    }
    // With no row taken, as for a stream below 1 channel, this gives -1.
    fitted.selected = static_cast<int>(fitted.rows.size()) - 1;
    return fitted;
}

std::string defaultOutputName(int outputType, const std::string& stem, const std::string& codecText) {
    if (outputType == DEMUX) {
        if (startsWithIgnoringCase(codecText, "truehd")) return named("%s_out.thd", stem);
        // This test must come before the wider "dts DTS" one below, which would also match it.
        if (startsWithIgnoringCase(codecText, "dts DTS-HD MA")) return named("%s_out.dtshd", stem);
        // Any other codec text becomes the extension as it stands: "ac3" gives stem + "_out.ac3".
        if (!startsWithIgnoringCase(codecText, "dts DTS")) return stem + "_out." + codecText;
        return named("%s_out.dts", stem);
    }
    if (outputType == DCA_CORE) return named("%s_out.dts", stem);
    const TranscodeTypeOptions* options = transcodeTypeOptions(outputType);
    return options ? named(options->nameFormat, stem) : std::string();
}

// Also true for "dts DTS-HD MA" text, since only the prefix is compared, without regard to case.
bool hasDcaCore(const std::string& codecText) { return startsWithIgnoringCase(codecText, "dts DTS"); }

// "48000" is at position 6 in TranscodeSampleRates, 2 for AC-3, and 1 for DTS, FLAC and AAC.
int defaultRatePosition(const std::vector<const char*>& rates) {
    for (size_t i = 0; i < rates.size(); ++i)
        if (std::strcmp(rates[i], "48000") == 0) return static_cast<int>(i);
    return -1;
}
