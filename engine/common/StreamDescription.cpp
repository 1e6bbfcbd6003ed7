/*
 * Fills a StreamDescription one field at a time, storing each value together with the text shown
 * for it. Every setter returns true except when FFmpeg has no text for the sample format or no
 * codec name. The layout text depends on the channel count already stored, and metadata is read as
 * UTF-8 or GBK.
 */
#include "engine/common/StreamDescription.h"

#include <strings.h>

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/samplefmt.h>
}

#include "engine/common/ChannelLayouts.h"
#include "engine/common/NarrowText.h"
#include "platform/Reporter.h"

namespace {

// A number and its decimal text; a 32-bit value always converts.
bool setNumber(int32_t value, int32_t& number, std::string& text) {
    number = value;
    text = std::to_string(value);
    return true;
}

}  // namespace

bool StreamDescription::setSampleRate(int32_t hz) { return setNumber(hz, sampleRate, sampleRateText); }
bool StreamDescription::setBits(int32_t value) { return setNumber(value, bits, bitsText); }
bool StreamDescription::setChannels(int32_t count) { return setNumber(count, channels, channelsText); }
bool StreamDescription::setStreamNumber(int32_t index) { return setNumber(index, streamNumber, streamNumberText); }
bool StreamDescription::setSlot(int32_t value) { return setNumber(value, slot, slotText); }

bool StreamDescription::setBitRate(int32_t bitsPerSecond) {
    bitRate = bitsPerSecond;
    // A bit rate of 0 is shown as VBR.
    bitRateText = bitsPerSecond == 0 ? "VBR" : std::to_string(bitsPerSecond);
    return true;
}

bool StreamDescription::setChannelLayout(uint64_t mask) {
    // A zero mask takes the default for the stored channel count, so setChannels must run first:
    // mask 0 with 6 channels gives the 5.1 back mask and its text, while 9 channels gives "9
    // channels".
    channelLayout = mask ? mask : defaultLayoutMask(channels);
    layoutText = channelLayoutText(channels, channelLayout);
    return true;
}

bool StreamDescription::setSampleFormat(int32_t format) {
    sampleFormat = format;
    char buf[256];
    // A format that FFmpeg does not know gives false and keeps the previous text.
    if (!av_get_sample_fmt_string(buf, sizeof buf, static_cast<AVSampleFormat>(format))) return false;
    sampleFormatText = buf;
    return true;
}

// A duration of 0 or less gives empty text.
std::string durationTextOf(int64_t microseconds) { return microseconds <= 0 ? std::string() : timeTextOf(microseconds); }

bool StreamDescription::setDuration(int64_t microseconds) {
    durationText = durationTextOf(microseconds);
    return true;
}

bool StreamDescription::setCodecText(const AVCodecContext* codecContext) {
    const char* name = avcodec_get_name(codecContext->codec_id);
    if (!name) {
        reportLine("Get codec failed \n");
        reportBox("Get codec failed!");
        return false;
    }
    // A null profile name leaves the codec name alone, for example "dts" rather than "dts DTS-HD
    // MA".
    const char* profile = av_get_profile_name(codecContext->codec, codecContext->profile);
    codecText = profile ? std::string(name) + " " + profile : std::string(name);
    return true;
}

bool StreamDescription::setDefaultLanguage() {
    // Sets "und" only if no title or language entry filled the text.
    if (languageText.empty()) languageText = "und";
    return true;
}

bool StreamDescription::setMetadata(const AVDictionary* metadata) {
    const int count = av_dict_count(metadata);
    const AVDictionaryEntry* entry = nullptr;
    // Stops once metadataTexts holds maxMetadataTexts entries, counting those it already held;
    // with an empty key and IGNORE_SUFFIX, av_dict_get walks the entries in order, each call
    // starting after the previous one.
    for (int taken = 0; taken < count && metadataTexts.size() < maxMetadataTexts; ++taken) {
        entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX);
        if (!entry) break;
        // A title stands in for the language; the later of the two wins.
        if (!strcasecmp(entry->key, "title") || !strcasecmp(entry->key, "language"))
            languageText = narrowToUtf8(entry->value);
        // Each entry is stored as "key:value", converted to UTF-8 as a whole.
        metadataTexts.push_back(narrowToUtf8(std::string(entry->key) + ":" + entry->value));
    }
    return true;
}

bool StreamDescription::replaceCodecText(const std::string& text) {
    // Overwrites the codec text without checking it.
    codecText = text;
    return true;
}
