#pragma once
// The files every case reads, made once per signal.
#include <string>
#include <vector>

#include "bench/Signals.h"

namespace bench {

// The six channels of the signal, in WAV order; the mono files' names.
extern const char* const kChannelNames[6];

struct Inputs {
    std::string wav51;              // the signal: 5.1(side), 48000 Hz, 24-bit
    std::vector<std::string> mono;  // its channels as mono WAVs, FL FR FC LFE SL SR
    std::string trueHdMka;          // TrueHD of the signal in Matroska, as a film's track
    std::string dtsHd;              // DTS core frames each followed by an extension substream
    std::string trueHdCore;         // TrueHD with an interleaved AC-3 core, as the TrueHD page writes it
    std::string trueHdPlain;        // the TrueHD units of trueHdCore alone
    struct Lossless {
        std::string name;  // "FLAC"
        std::string path;
    };
    std::vector<Lossless> lossless;  // the signal in each lossless format the transcode page reads
};

// Makes the inputs in dir (kept there: a second run with the same signal
// and length reuses them). driver is our headless driver.
bool makeInputs(Signal signal, double seconds, const std::string& dir, const std::string& driver, Inputs* inputs);

// The ffmpeg command's start: no banner, no questions, no progress line.
std::vector<std::string> ffmpegCommand(const char* logLevel = "error");
// ffmpeg arguments that write the 5.1(side) input's channels as 24-bit mono
// WAVs, one file for each of kChannelNames in turn.
std::vector<std::string> channelSplitArgs(const std::vector<std::string>& files);

}  // namespace bench
