/*
 * Writes one mono tone WAV per channel row, holds a set of files open for reading until the set is
 * destroyed, and measures the tone frequency of each decoded channel over a sample range.
 */
#include "support/EncodeJobFixtures.h"

#include <algorithm>

#include "support/AudioCheck.h"
#include "support/DtsTestKit.h"

const double kRowToneHz[6] = {1000, 2300, 3700, 60, 5100, 6900};
const char* const kRowNames[6] = {"FL", "FR", "FC", "LFE", "SL", "SR"};

std::vector<std::string> writeRowWavs(const std::string& dir, const std::vector<int>& rows, int length) {
    std::vector<std::string> paths;
    for (int row : rows) {
        // Row indices must be 0 to 5; the name and tone come from the same index of both tables.
        paths.push_back(dir + "/" + kRowNames[row] + ".wav");
        writeWav16(paths.back(), toneSignal(1, length, kRowToneHz[row], 48000, 0.4), 48000);
    }
    return paths;
}

OpenStreams::OpenStreams(const std::vector<std::string>& paths) {
    // A failed open stores a null pointer, which ok() reports and the destructor skips.
    for (const std::string& p : paths) files.push_back(std::fopen(p.c_str(), "rb"));
}

OpenStreams::~OpenStreams() {
    for (FILE* f : files)
        if (f) std::fclose(f);
}

bool OpenStreams::ok() const {
    for (FILE* f : files)
        if (!f) return false;
    return true;
}

std::vector<double> channelTones(const std::vector<std::vector<double>>& channels, double rate, size_t from, size_t to) {
    std::vector<double> tones;
    for (const auto& c : channels) {
        const size_t end = std::min(to, c.size());
        // An empty range, including a channel shorter than from, gives 0.0 instead of calling
        // toneFrequency.
        tones.push_back(from < end ? toneFrequency(std::vector<double>(c.begin() + long(from), c.begin() + long(end)), rate)
                                   : 0.0);
    }
    return tones;
}
