#pragma once
// Numbers and display texts of one audio stream, as the pages show them.
// Texts are UTF-8; an empty text is one that was never made.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TimeText.h"

struct AVCodecContext;
struct AVDictionary;

class StreamDescription {
public:
    static constexpr int maxMetadataTexts = 32;

    uint64_t channelLayout = 0;
    int32_t sampleFormat = -1;  // AVSampleFormat
    int32_t sampleRate = 0;
    int32_t bits = 0;           // bits per coded sample as the container states them
    int32_t channels = 0;
    int32_t bitRate = 0;        // 0: variable
    int32_t streamNumber = 0;   // index in the file
    int32_t slot = 0;           // position among the audio streams kept

    std::string durationText, bitsText, bitRateText, codecText, languageText, layoutText,
        sampleRateText, channelsText, slotText, streamNumberText, sampleFormatText;
    std::vector<std::string> metadataTexts;  // "key:value", at most 32

    // Each setter stores its number, makes its text and returns false after
    // reporting a failure.
    bool setSampleRate(int32_t hz);
    bool setBits(int32_t value);
    bool setChannels(int32_t count);
    bool setBitRate(int32_t bitsPerSecond);
    bool setStreamNumber(int32_t index);
    bool setSlot(int32_t value);
    bool setChannelLayout(uint64_t mask);  // after setChannels
    bool setSampleFormat(int32_t format);
    bool setDuration(int64_t microseconds);
    bool setCodecText(const AVCodecContext* codecContext);
    bool setDefaultLanguage();
    bool setMetadata(const AVDictionary* metadata);
    bool replaceCodecText(const std::string& text);
};

// "hh:mm:ss.mmm" of a duration in microseconds; empty for none or zero.
std::string durationTextOf(int64_t microseconds);
