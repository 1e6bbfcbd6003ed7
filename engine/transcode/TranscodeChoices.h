#pragma once
// The transcode page's choices as the prepare step reads them (texts of the
// list row, the combo boxes and the edits), turned into currentSettings.
#include <string>
#include <vector>

#include "engine/common/TranscodeSettings.h"

struct TranscodeChoices {
    std::string streamNumber;  // cell 8 of the checked row
    std::string streamSlot;    // cell 10
    std::string bits;
    std::string bitRate;
    std::string layoutRow;     // "5.1(side) - FL, FR, ..."
    std::string sampleRate;
    int outputType = 0;
    std::string volume;
    std::string delay;
};

// Every field but stretchFactor, which only a checked stretch mode writes.
void applyChoices(const TranscodeChoices& choices, TranscodeSettings* settings);

// The leading decimal digits with an optional sign; 0 when there are none.
int leadingInteger(const std::string& text);
// The sample format the encoder is fed for a type (left alone for Demux, AAC
// and DCA core, whose outputs decide it or do not use it).
void setEncoderSampleFormat(TranscodeSettings* settings);

// The files a run writes: the output, or for per-channel WAV the files named
// after the channels of the chosen layout (none, with the reason in failure
// when given, when they cannot be named: the output then refuses to open).
std::vector<std::string> runOutputFiles(const TranscodeSettings& settings, const std::string& outputPath,
                                        std::string* failure = nullptr);
// Files a Start would overwrite: the output path and the files the run writes.
std::vector<std::string> existingOutputFiles(const TranscodeSettings& settings, const std::string& outputPath);
// Whether the output path or a file the run writes is the input file (also
// through a link or another spelling): opening it would empty the input.
bool writesOverInput(const TranscodeSettings& settings, const std::string& inputPath, const std::string& outputPath);

// Why the chosen output cannot take a stream whose channel count has no
// speaker layout (9, 11, 13 channels without a mask): only WAV files hold
// such channels, and only all of them as they are; nor can another stream
// be mixed to such a count. Empty when it can.
std::string unorderedChannelsRefusal(const TranscodeSettings& settings, uint64_t streamLayout, int streamChannels);

// The largest volume change taken, either way, in dB: beyond it the output
// is noise at full scale or silence.
constexpr double kMaxVolumeDb = 60;
// The volume edit's text as a gain in dB: empty is 0 (no change); false for
// anything but a plain decimal number ("-6", "+3.5") within kMaxVolumeDb.
bool volumeFromText(const std::string& text, float* volumeDb);

// The longest delay taken, either way: a day of silence (or of cut).
constexpr int kMaxDelayMs = 24 * 60 * 60 * 1000;
bool delayInRange(long long delayMs);
