/*
 * Turns the page's text choices into TranscodeSettings and answers the checks a Start makes: which
 * files a run writes or would overwrite, whether one of them is the input, and whether a stream
 * without a speaker layout can go to the chosen output. Number texts are read leniently by
 * leadingInteger; the volume text is checked strictly and falls back to 0 dB. The encoder sample
 * format is derived last, from the output type and bit depth already set.
 */
#include "engine/transcode/TranscodeChoices.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "engine/common/ChannelLayouts.h"
#include "engine/common/OutputType.h"
#include "engine/transcode/TranscodeOptionLists.h"
#include "engine/output/WavsChannelNames.h"
#include "platform/SameFile.h"

// Example: "  -12abc" skips the spaces, takes the sign, reads 12 and stops at 'a', giving -12;
// text with no digits gives 0.
int leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) value = INT_MAX;  // no overflow on a long string of digits
    }
    return static_cast<int>(negative ? -value : value);
}

void setEncoderSampleFormat(TranscodeSettings* s) {
    switch (s->outputType) {
    case AC3: s->sampleFormat = AV_SAMPLE_FMT_FLTP; break;
    case DTS:
    case FLAC: s->sampleFormat = AV_SAMPLE_FMT_S32; break;
    case WAVS:
    // Any depth but 16 (24, 32, or 0 from an empty text) feeds 32-bit samples.
    case WAV_RF64: s->sampleFormat = s->bitsPerSample == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32; break;
    default: break;
    }
}

void applyChoices(const TranscodeChoices& c, TranscodeSettings* s) {
    s->streamNumber = leadingInteger(c.streamNumber);
    s->streamSlot = leadingInteger(c.streamSlot);
    s->bitsPerSample = leadingInteger(c.bits);
    s->bitRate = leadingInteger(c.bitRate);
    uint64_t mask = 0;
    int channels = 0;
    layoutOfName(layoutNameOfRowText(c.layoutRow), &mask, &channels);
    s->channelLayout = mask;
    s->channels = channels;
    s->sampleRate = leadingInteger(c.sampleRate);
    s->outputType = c.outputType;
    // volumeFromText writes nothing when it refuses, so the 0 dB fallback is set here.
    if (!volumeFromText(c.volume, &s->volumeDb)) s->volumeDb = 0;
    s->delayMs = leadingInteger(c.delay);
    // Must run after outputType and bitsPerSample are set above, since it reads both.
    setEncoderSampleFormat(s);
}

std::vector<std::string> runOutputFiles(const TranscodeSettings& settings, const std::string& outputPath,
                                        std::string* failure) {
    // Every type but per-channel WAV writes the output path alone.
    if (settings.outputType != WAVS) return {outputPath};
    std::vector<std::string> channelPaths;
    std::string why;
    if (!wavsChannelPaths(outputPath, settings.channelLayout, settings.channels, &channelPaths, &why)) {
        if (failure) *failure = why;
        return {};
    }
    return channelPaths;
}

namespace {

std::vector<std::string> pathsOfStart(const TranscodeSettings& settings, const std::string& outputPath) {
    std::vector<std::string> paths = runOutputFiles(settings, outputPath);
    // The output path goes first when the list does not start with it (per-channel names, or an
    // empty list after a naming failure), so it is always checked.
    if (paths.empty() || paths[0] != outputPath) paths.insert(paths.begin(), outputPath);
    return paths;
}

}  // namespace

bool writesOverInput(const TranscodeSettings& settings, const std::string& inputPath, const std::string& outputPath) {
    for (const std::string& path : pathsOfStart(settings, outputPath))
        if (isSameFile(path, inputPath)) return true;
    return false;
}

std::string unorderedChannelsRefusal(const TranscodeSettings& s, uint64_t streamLayout, int streamChannels) {
    // The copy types pass the stream through unchanged, so its channels need no layout.
    if (s.outputType == DEMUX || s.outputType == DCA_CORE) return {};
    if (!withoutSpeakerLayout(streamLayout, streamChannels)) {
        if (!withoutSpeakerLayout(s.channelLayout, s.channels)) return {};
        // Speakers have no place among channels that are only numbered.
        return channelLayoutText(streamChannels, streamLayout) + " cannot be mixed to " +
               std::to_string(s.channels) + " channels with no speaker layout";
    }
    const std::string what = std::to_string(streamChannels) + " channels with no speaker layout";
    if (s.outputType != WAV_RF64 && s.outputType != WAVS) {
        const char* type = outputTypeText(s.outputType);
        return what + " cannot be written as " + (type ? type : "this output type");
    }
    // A numbered-only stream passes only unmixed: a WAV type with mask 0 and the same count, e.g.
    // 9 channels to 9.
    if (s.channelLayout == 0 && s.channels == streamChannels) return {};
    return what + " cannot be mixed to " + channelLayoutText(s.channels, s.channelLayout);
}

bool volumeFromText(const std::string& text, float* volumeDb) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        *volumeDb = 0;
        return true;
    }
    const size_t last = text.find_last_not_of(" \t");
    const std::string number = text.substr(first, last - first + 1);
    // Digits with one point at most, after an optional sign: strtod alone
    // would also take "1e9", "0x10", "inf" and a number with words after it.
    size_t i = number[0] == '+' || number[0] == '-' ? 1 : 0;
    int digits = 0, points = 0;
    for (; i < number.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(number[i]))) ++digits;
        else if (number[i] == '.' && ++points == 1) continue;
        else return false;
    }
    if (digits == 0) return false;
    const double db = std::strtod(number.c_str(), nullptr);
    // The negated test also refuses a value that is not a number.
    if (!(std::fabs(db) <= kMaxVolumeDb)) return false;
    *volumeDb = static_cast<float>(db);
    return true;
}

bool delayInRange(long long delayMs) { return delayMs >= -kMaxDelayMs && delayMs <= kMaxDelayMs; }

std::vector<std::string> existingOutputFiles(const TranscodeSettings& settings, const std::string& outputPath) {
    const std::vector<std::string> candidates = pathsOfStart(settings, outputPath);
    std::vector<std::string> existing;
    for (const std::string& path : candidates)
        if (!path.empty() && access(path.c_str(), F_OK) == 0) existing.push_back(path);
    return existing;
}

