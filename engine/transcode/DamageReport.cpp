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
    for (Skips& s : skips)
        if (s.kind == kind && s.file == file) {
            ++s.count;
            return;
        }
    skips.push_back({kind, file, 1, microseconds});
}

void DamageReport::decoderLogged(const std::string& file, int64_t microseconds) {
    for (Skips& s : logged)
        if (s.file == file) {
            ++s.count;
            return;
        }
    logged.push_back({LoggedByDecoder, file, 1, microseconds});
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
    for (const Skips& s : skips)
        sayLine("Skipped " + std::to_string(s.count) + " " + skippedWhat(s.kind, s.count == 1) + " in " + s.file +
                ", the first at " + timeTextOf(s.firstMicroseconds));
    for (const Skips& s : logged)
        sayLine("The decoder found damaged data " + std::to_string(s.count) + (s.count == 1 ? " time" : " times") +
                " in " + s.file + ", the first at " + timeTextOf(s.firstMicroseconds) +
                ": the audio there may be wrong");
    for (const std::string& line : lines) sayLine(line);
}

void DamageReport::sayLine(const std::string& line) {
    reportLine("%s\n", line.c_str());
    saidLines_.push_back(line);
}
