#pragma once
// The transcode page's choices as the prepare step reads them (texts of the
// list row, the combo boxes and the edits), turned into currentSettings.
#include <string>
#include <vector>

#include "engine/transcode/TranscodeSettings.h"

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

// Files a Start would overwrite: the output, or for per-channel WAV the
// files named after the channels of the chosen layout.
std::vector<std::string> existingOutputFiles(const TranscodeSettings& settings, const std::string& outputPath);
