/*
 * Builds the log lines for bytes the split pass left out of a raw stream. Every damaged-range line
 * shares one prefix, and the lines that cost audio append a span, in clock time or in samples.
 */
#include "engine/rawstream/LeftOutText.h"

#include <cinttypes>
#include <cstdio>

namespace {

// "7.5 ms of audio from 00:00:00.0325 of the input": a unit is under a
// millisecond long, so both to a tenth of one.
std::string spanText(const AudioSpan& s) {
    char buf[96];
    // Without a rate no time can be derived, so the span stays in samples.
    if (s.rate == 0) {
        std::snprintf(buf, sizeof buf, "%" PRId64 " samples of audio from sample %" PRId64 " of the input", s.samples,
                      s.fromSamples);
        return buf;
    }
    // Example: fromSamples 1560 at 48000 Hz gives 325 tenths and 32 ms, printed as 00:00:00.0325;
    // 360 samples print as 7.5 ms.
    const int64_t tenths = s.fromSamples * 10000 / s.rate;  // of a millisecond
    const int64_t ms = tenths / 10;
    // Hours are not wrapped, while minutes and seconds are taken modulo 60; the last field is the
    // tenths modulo 10000, four digits of a second.
    std::snprintf(buf, sizeof buf, "%.1f ms of audio from %02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%04" PRId64
                                   " of the input",
                  double(s.samples) * 1000 / s.rate, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, tenths % 10000);
    return buf;
}

std::string damaged(uint64_t from, uint64_t to, const std::string& rest) {
    // The range is half-open, so the last byte shown is to - 1: from 100 and to 200 print 100-199.
    return "Damaged bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + " of the input: " + rest;
}

}  // namespace

std::string beginsLeftOutLine(uint64_t bytes) {
    return "The input begins with " + std::to_string(bytes) + " bytes before its first whole unit: they are left out";
}

std::string cutUnitLine(uint64_t at) {
    return "The input ends inside the unit at byte " + std::to_string(at) + ": that unit is left out";
}

std::string damagedMissingLine(uint64_t from, uint64_t to, const AudioSpan& missing) {
    return damaged(from, to, "left out; " + spanText(missing) + " are missing");
}

std::string damagedRepeatLine(uint64_t from, uint64_t to, const AudioSpan& repeated) {
    return damaged(from, to, "left out; they repeat " + spanText(repeated));
}

std::string damagedAc3Line(uint64_t from, uint64_t to) {
    return damaged(from, to, "an AC-3 frame at byte " + std::to_string(from) +
                                 " is damaged and left out; the TrueHD is whole");
}

std::string damagedWholeLine(uint64_t from, uint64_t to) { return damaged(from, to, "left out; the TrueHD is whole"); }

std::string damagedAtEndLine(uint64_t from, uint64_t to) {
    return damaged(from, to, "left out; the audio ends before them");
}

std::string unitsMissingLine(uint64_t at, const AudioSpan& missing) {
    return "Units are missing before byte " + std::to_string(at) + " of the input: " + spanText(missing) +
           " are missing";
}
