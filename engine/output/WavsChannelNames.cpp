/*
 * Turns a channel layout into per-channel WAV file paths. wavsChannelNamesFor looks up the
 * layout's text in the table and splits the matching row's channel names. wavsChannelPaths appends
 * one of those names per channel to the output path without its extension. A count that has no
 * speaker layout gets positional CH names instead, and a layout whose row names too few channels
 * fails with a reason.
 */
#include "engine/output/WavsChannelNames.h"

#include <sstream>

#include "engine/common/ChannelLayouts.h"
#include "platform/PathText.h"

// Rows are matched by exact text against channelLayoutText, so each layout name must be spelled
// here as that function writes it; row 0 is also the fallback.
const WavsChannelRow wavsChannelNames[27] = {
    {"mono", "FC"},
    {"stereo", "FL FR"},
    {"2.1", "FL FR LFE"},
    {"3.0", "FL FR FC"},
    {"3.0(back)", "FL FR BC"},
    {"4.0", "FL FR FC BC"},
    {"quad", "FL FR BL BR"},
    {"quad(side)", "FL FR SL SR"},
    {"3.1", "FL FR FC LFE"},
    {"5.0", "FL FR FC BL BR"},
    {"5.0(side)", "FL FR FC SL SR"},
    {"4.1", "FL FR FC LFE BC"},
    {"5.1", "FL FR FC LFE BL BR"},
    {"5.1(side)", "FL FR FC LFE SL SR"},
    {"6.0", "FL FR FC BC SL SR"},
    {"6.0(front)", "FL FR FLC FRC SL SR"},
    {"hexagonal", "FL FR FC BL BR BC"},
    {"6.1", "FL FR FC LFE BC SL SR"},
    {"6.1(back)", "FL FR FC LFE BL BR BC"},
    {"6.1(front)", "FL FR LFE FLC FRC SL SR"},
    {"7.0", "FL FR FC BL BR SL SR"},
    {"7.0(front)", "FL FR FC FLC FRC SL SR"},
    {"7.1", "FL FR FC LFE BL BR SL SR"},
    {"7.1(wide)", "FL FR FC LFE BL BR FLC FRC"},
    {"7.1(wide-side)", "FL FR FC LFE FLC FRC SL SR"},
    {"octagonal", "FL FR FC BL BR BC SL SR"},
    {"downmix", "DL DR"},
};

std::vector<std::string> wavsChannelNamesFor(uint64_t layout) {
    const std::string name = channelLayoutText(0, layout);
    // With no match the first row stays, which is "FC" alone, so wavsChannelPaths then fails for
    // any count of two or more channels.
    const WavsChannelRow* row = &wavsChannelNames[0];
    for (const WavsChannelRow& r : wavsChannelNames)
        if (name == r.layout) {
            row = &r;
            break;
        }
    std::vector<std::string> names;
    std::istringstream words(row->channels);
    for (std::string w; words >> w;) names.push_back(w);
    return names;
}

bool wavsChannelPaths(const std::string& outputPath, uint64_t layout, int channels,
                      std::vector<std::string>* paths, std::string* failure) {
    if (withoutSpeakerLayout(layout, channels)) {
        // Named by their place: CH1, CH2, ...
        const std::string base = withoutExtension(outputPath);
        paths->clear();
        for (int i = 0; i < channels; ++i) paths->push_back(base + "_CH" + std::to_string(i + 1) + ".wav");
        return true;
    }
    // Checked only after the positional case, so a count without a speaker layout succeeds
    // whatever the layout value.
    if (layout == 0 || channels <= 0) {
        *failure = "Unknown channel layout";
        return false;
    }
    const std::vector<std::string> names = wavsChannelNamesFor(layout);
    // More channels than the row names would index past names; fewer is allowed and takes the
    // row's leading names in order.
    if (static_cast<size_t>(channels) > names.size()) {
        *failure = "No file names for the channels of " + channelLayoutText(channels, layout);
        return false;
    }
    const std::string base = withoutExtension(outputPath);
    paths->clear();
    // Example: a 5.1 layout with 6 channels gives base_FL.wav, base_FR.wav, base_FC.wav,
    // base_LFE.wav, base_BL.wav, base_BR.wav.
    for (int i = 0; i < channels; ++i) paths->push_back(base + "_" + names[i] + ".wav");
    return true;
}
