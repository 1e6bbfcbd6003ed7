#pragma once
// Fixtures for the DTS and TrueHD encode jobs: one mono 16-bit 48000 Hz WAV
// per channel row, each with a tone of its own, and a splitter of a TrueHD
// stream with interleaved AC-3 frames.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/CoreSplit.h"

// Rows FL FR FC LFE SL SR: the tone each row carries.
extern const double kRowToneHz[6];
extern const char* const kRowNames[6];

// Writes "<row>.wav" for every row index given; the paths in that order.
// The signal is full scale x 0.4, 16 bits.
std::vector<std::string> writeRowWavs(const std::string& dir, const std::vector<int>& rows, int length);

// Opened binary read streams, closed at the end.
struct OpenStreams {
    std::vector<FILE*> files;
    explicit OpenStreams(const std::vector<std::string>& paths);
    ~OpenStreams();
    OpenStreams(const OpenStreams&) = delete;
    OpenStreams& operator=(const OpenStreams&) = delete;
    bool ok() const;
};


// The frequency of the tone in every channel of a decoded stream, measured
// on samples [from, to) so that silence around the signal does not count.
std::vector<double> channelTones(const std::vector<std::vector<double>>& channels, double rate, size_t from, size_t to);
