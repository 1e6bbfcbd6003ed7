// The texts a user types or the page's lists give: stretch ratio and
// durations, the transcode choices (numbers, layout rows, volume, delay).
#include <string>

#include "engine/transcode/StretchFactor.h"
#include "engine/transcode/TranscodeChoices.h"
#include "engine/transcode/TranscodeOptionLists.h"
#include "engine/common/TranscodeSettings.h"
#include "fuzz/FuzzFiles.h"

namespace {

// The bytes cut into pieces at 0xFF.
std::string piece(const std::string& all, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = all.find('\xFF', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = all.find('\xFF', start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::u16string wide(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(char16_t(uint8_t(s[i]) | uint8_t(s[i + 1]) << 8));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (quietCore(), true);
    (void)quiet;
    const std::string all(reinterpret_cast<const char*>(data), size);
    const StretchResult ratio = stretchFromRatio(wide(piece(all, 0)));
    const StretchResult durations = stretchFromDurations(wide(piece(all, 1)), wide(piece(all, 2)));
    for (const StretchResult& r : {ratio, durations})
        if (r.factor != -1 && r.factor != 0 && (r.factor < 0.5 || r.factor > 2.0)) __builtin_trap();

    TranscodeChoices c;
    c.streamNumber = piece(all, 3);
    c.streamSlot = piece(all, 4);
    c.bits = piece(all, 5);
    c.bitRate = piece(all, 6);
    c.layoutRow = piece(all, 7);
    c.sampleRate = piece(all, 8);
    c.volume = piece(all, 9);
    c.delay = piece(all, 10);
    c.outputType = size ? data[0] % 9 : 0;
    TranscodeSettings settings;
    applyChoices(c, &settings);
    delayInRange(settings.delayMs);
    uint64_t mask = 0;
    int channels = 0;
    const std::string layout = layoutNameOfRowText(c.layoutRow);
    layoutOfName(layout, &mask, &channels);
    // A layout is taken only from the list, and never past the channels a transcode converts.
    if (channels < 0 || channels > kMaxTranscodeChannels || settings.channels != channels ||
        layoutRefusal(layout).empty() != (channels > 0))
        __builtin_trap();
    return 0;
}
