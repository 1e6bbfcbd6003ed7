#pragma once
// The two ways the transcode page gives a duration stretch: a frame-rate
// ratio (or a plain factor), and a current and a target duration.
#include <string>

struct StretchResult {
    // -1: abort the Start (message says why); 0: no stretch; else the factor.
    double factor = 0;
    // What the user is told; empty when nothing is shown.
    std::u16string message;
    // The message is a notice ("注意") rather than an error ("错误").
    bool notice = false;
};

// "24000/23976" gives target / source = 0.999; "1.5" is taken as the factor.
StretchResult stretchFromRatio(const std::u16string& text);
// "hh:mm:ss.mmm" texts; the factor is current / target.
StretchResult stretchFromDurations(const std::u16string& current, const std::u16string& target);
