#pragma once
// The kind of output a transcode writes; the value is the index of the
// output-type choice on the transcode page.

enum OutputType : int {
    WAVS = 0,      // one WAV file per channel
    AC3 = 1,
    DTS = 2,       // raw DTS core frames
    WAV_RF64 = 3,
    FLAC = 4,
    DEMUX = 5,     // the packets unchanged
    AAC = 6,
    DCA_CORE = 7,  // the DTS core of each DTS-HD packet
};

constexpr int outputTypeCount = 8;

// The text the page shows for a type; null for a value outside the list.
const char* outputTypeText(int type);
