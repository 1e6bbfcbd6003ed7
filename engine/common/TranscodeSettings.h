#pragma once
// What the user chose for the running transcode. One record per process:
// only one transcode runs at a time. Written by the prepare step before the
// worker starts, read by every stage, cleared when the run ends.
#include <cstdint>

struct TranscodeSettings {
    int32_t channels = 0;          // channel count of channelLayout; 0 when the layout is unknown
    int32_t bitRate = 0;           // bit/s
    int32_t sampleRate = 0;        // Hz
    uint64_t channelLayout = 0;    // FFmpeg channel mask
    int32_t bitsPerSample = 0;     // 16, 24 or 32
    float volumeDb = 0;            // 0: no change
    double stretchFactor = 0;      // 0: no stretch, else 0.5 .. 2.0
    int32_t outputType = 0;        // OutputType
    int32_t streamNumber = 0;      // index among the container's streams
    int32_t delayMs = 0;           // > 0 adds silence, < 0 cuts the start
    int32_t streamSlot = 0;        // position among the audio streams kept per file
    int32_t sampleFormat = 0;      // AVSampleFormat that reaches the encoder

    // Back to all zeros, as at process start.
    void clear() { *this = TranscodeSettings(); }
};

extern TranscodeSettings currentSettings;
