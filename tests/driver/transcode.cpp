// transcode: runs one transcode headless, with the settings the transcode
// page would make and the session the transcode job runs (probe, split pass,
// input list, output, pipeline); exits 0 only when the run finished.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "driver/Command.h"
#include "engine/common/ChannelLayouts.h"
#include "engine/common/IInput.h"
#include "engine/common/OutputType.h"
#include "engine/input/SourceList.h"
#include "engine/common/StreamDescription.h"
#include "engine/transcode/StretchFactor.h"
#include "engine/transcode/TranscodeChoices.h"
#include "engine/transcode/TranscodeOptionLists.h"
#include "engine/transcode/TranscodeSession.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/Utf.h"

namespace {

struct Options {
    int type = OutputType::WAV_RF64;
    int bits = 0, rate = 0, bitRate = -1, delayMs = 0, slot = 0;
    std::string layout;
    float volumeDb = 0;
    double stretch = 0;
    std::string in, out;
};

bool number(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Numbers that do not fit are refused, never cut or wrapped; a delay is
// bounded as on the page.
bool inRange(const std::string& name, const char* text, double value) {
    const bool fits = name == "--volume" ? std::isfinite(value) && std::fabs(value) <= FLT_MAX
                      : name == "--delay" ? std::fabs(value) <= kMaxDelayMs
                                          : value >= INT_MIN && value <= INT_MAX;
    if (!fits) std::fprintf(stderr, "%s %s is out of range\n", name.c_str(), text);
    if (!fits && name == "--delay") std::fprintf(stderr, "A delay is at most a day (%d ms) either way\n", kMaxDelayMs);
    return fits;
}

// A plain factor, or a frame-rate ratio "A/B", read as the page reads it.
bool stretchFactor(const char* text, double* factor) {
    const StretchResult r = stretchFromRatio(utf8ToUtf16(text));
    if (r.factor < 0) {
        std::fprintf(stderr, "%s\n", utf16ToUtf8(r.message).c_str());
        return false;
    }
    *factor = r.factor;
    return true;
}

bool parse(int argc, char** argv, Options* o) {
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string name = argv[i];
        const char* v = argv[i + 1];
        double d;
        if (name == "--layout") {
            o->layout = v;
            continue;
        }
        if (name == "--stretch") {
            if (!stretchFactor(v, &o->stretch)) return false;
            continue;
        }
        if (!number(v, &d) || !inRange(name, v, d)) return false;
        if (name == "--type") o->type = static_cast<int>(d);
        else if (name == "--bits") o->bits = static_cast<int>(d);
        else if (name == "--rate") o->rate = static_cast<int>(d);
        else if (name == "--bitrate") o->bitRate = static_cast<int>(d);
        else if (name == "--volume") o->volumeDb = static_cast<float>(d);
        else if (name == "--delay") o->delayMs = static_cast<int>(d);
        else if (name == "--slot") o->slot = static_cast<int>(d);
        else return false;
    }
    if (argc - i != 2) return false;
    o->in = argv[i];
    o->out = argv[i + 1];
    return o->type >= 0 && o->type < outputTypeCount;
}

// The stream's own depth: what the decoder says it carries, else the
// container's figure, else the size of its samples.
int streamBits(IInput* input) {
    const AVCodecContext* decoder = input->codecContext();
    int bits = decoder ? decoder->bits_per_raw_sample : 0;
    if (bits <= 0) bits = input->description()->bits;
    if (bits <= 0) bits = 8 * av_get_bytes_per_sample(static_cast<AVSampleFormat>(input->description()->sampleFormat));
    return bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
}

int defaultBitRate(int type) {
    switch (type) {
    case OutputType::AC3: return 640000;
    case OutputType::DTS: return 1509000;
    default: return 0;
    }
}

bool fillSettings(const Options& o, IInput* input) {
    TranscodeSettings& s = currentSettings;
    const StreamDescription* d = input->description();
    s.outputType = o.type;
    s.streamNumber = d->streamNumber;
    s.streamSlot = o.slot;
    s.sampleRate = o.rate > 0 ? o.rate : d->sampleRate;
    s.bitsPerSample = o.bits > 0 ? o.bits : streamBits(input);
    s.bitRate = o.bitRate >= 0 ? o.bitRate : defaultBitRate(o.type);
    s.volumeDb = o.volumeDb;
    s.delayMs = o.delayMs;
    s.stretchFactor = o.stretch;
    if (o.layout.empty()) {
        AVChannelLayout layout = {};
        ffmpegChannelLayout(&layout, d->channelLayout, d->channels);
        s.channelLayout = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
        // A count with no speaker layout keeps its channels, unordered.
        s.channels = layout.nb_channels;
        av_channel_layout_uninit(&layout);
    } else {
        layoutOfName(o.layout, &s.channelLayout, &s.channels);
    }
    setEncoderSampleFormat(&s);
    return true;
}

int run(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: transcode [--type N] [--bits B] [--rate R] [--layout NAME] [--bitrate BPS] "
                             "[--volume DB] [--delay MS] [--stretch F] [--slot S] IN OUT\n");
        return 2;
    }
    // A layout that is not offered is refused before the input is opened.
    if (!o.layout.empty() && !layoutRefusal(o.layout).empty()) {
        std::fprintf(stderr, "%s\n", layoutRefusal(o.layout).c_str());
        return 1;
    }
    currentSettings.clear();
    // The settings come from the stream as the page lists it, from a listing
    // of the input of its own; the run then goes as the job's does.
    {
        SourceList listing;
        if (!listing.open(o.in)) return 1;
        IInput* input = listing.stream(0, o.slot);
        if (!input) {
            std::fprintf(stderr, "No audio stream in slot %d\n", o.slot);
            return 1;
        }
        if (!fillSettings(o, input)) return 1;
    }
    TranscodeSession::Outcome outcome;
    {
        TranscodeSession session;
        session.inputPath = o.in;
        session.outputPath = o.out;
        TranscodeSession::Hooks quiet;
        outcome = session.execute(quiet);
    }
    currentSettings.clear();
    if (outcome == TranscodeSession::Finished) return 0;
    std::fprintf(stderr, outcome == TranscodeSession::Cancelled ? "The transcode was cancelled\n"
                                                                : "The transcode failed\n");
    return 1;
}

const DriverCommand command(
    "transcode",
    "[--type N] [--bits B] [--rate R] [--layout NAME] [--bitrate BPS] [--volume DB] [--delay MS] [--stretch F] "
    "[--slot S] IN OUT",
    run);

}  // namespace
