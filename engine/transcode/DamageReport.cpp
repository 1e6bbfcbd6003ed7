/*
 * Gathers skipped packets per kind and file, counting them and keeping the first one's time. It
 * also gathers lines for files that ended early, and writes all of them once through sayLine,
 * which keeps each line for saidLines.
 */
#include "engine/transcode/DamageReport.h"

#include "platform/Reporter.h"
#include "platform/TimeText.h"

namespace {

const char* skippedWhat(DamageReport::Kind kind, bool one) {
    if (kind == DamageReport::WithoutDtsCore) return one ? "packet without a DTS core" : "packets without a DTS core";
    return one ? "damaged packet the decoder refused" : "damaged packets the decoder refused";
}

}  // namespace

void DamageReport::skipped(Kind kind, const std::string& file, int64_t microseconds) {
    // A linear search. When kind and file repeat, only the count rises and the later time is
    // dropped, so firstMicroseconds stays the time of the first one reported.
    for (Skips& s : skips)
        if (s.kind == kind && s.file == file) {
            ++s.count;
            return;
        }
    skips.push_back({kind, file, 1, microseconds});
}

void DamageReport::decoderLogged(const std::string& file, int64_t microseconds) {
    skipped(LoggedByDecoder, file, microseconds);
}

bool DamageReport::anyRefused() const {
    for (const Skips& s : skips)
        if (s.kind == RefusedByDecoder) return true;
    return false;
}

void DamageReport::endedEarly(const std::string& file, int64_t endMicroseconds, int64_t statedMicroseconds) {
    lines.push_back(endsEarlyText(file, endMicroseconds, statedMicroseconds));
}

void DamageReport::say() {
    if (said) return;
    said = true;
    // What was skipped first, then what the decoder went on from.
    for (const bool logged : {false, true})
        for (const Skips& s : skips) {
            if ((s.kind == LoggedByDecoder) != logged) continue;
            const std::string where = " in " + s.file + ", the first at " + timeTextOf(s.firstMicroseconds);
            if (logged)
                sayLine("The decoder found damaged data " + std::to_string(s.count) +
                        (s.count == 1 ? " time" : " times") + where + ": the audio there may be wrong");
            else
                sayLine("Skipped " + std::to_string(s.count) + " " + skippedWhat(s.kind, s.count == 1) + where);
        }
    // Early-end lines come last, in the order endedEarly added them.
    for (const std::string& line : lines) sayLine(line);
}

void DamageReport::sayLine(const std::string& line) {
    reportLine("%s\n", line.c_str());
    saidLines_.push_back(line);
}
