#pragma once
// The per-channel output names each file after its channel.
#include <cstdint>
#include <string>
#include <vector>

struct WavsChannelRow {
    const char* layout;    // FFmpeg's name of the layout
    const char* channels;  // channel names in interleaving order, blank-separated
};

extern const WavsChannelRow wavsChannelNames[27];

// The channel names for a layout: the row of its name, or the first row.
std::vector<std::string> wavsChannelNamesFor(uint64_t layout);

// "<output path without extension>_<channel>.wav" for every channel (CH1,
// CH2, ... for a count that has no speaker layout); false, with the reason,
// when the layout is missing or names fewer channels.
bool wavsChannelPaths(const std::string& outputPath, uint64_t layout, int channels,
                      std::vector<std::string>* paths, std::string* failure);
