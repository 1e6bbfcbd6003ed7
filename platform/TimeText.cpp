/*
 * Turns stream times in microseconds into hh:mm:ss.mmm text and builds the line said of an input
 * that ends before its header's length.
 */
#include "platform/TimeText.h"

#include <cinttypes>
#include <cstdio>

std::string timeTextOf(int64_t microseconds) {
    if (microseconds < 0) microseconds = 0;
    const int64_t ms = microseconds / 1000;
    // E.g. 3723456789 microseconds: ms 3723456, hours 1, rest 123456, giving 01:02:03.456; hours
    // are not capped at two digits.
    const int64_t hours = ms / 3600000, rest = ms % 3600000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, hours,
                  rest / 60000, rest % 60000 / 1000, ms % 1000);
    return buf;
}

std::string endsEarlyText(const std::string& file, int64_t endMicroseconds, int64_t statedMicroseconds) {
    return file + " ends at " + timeTextOf(endMicroseconds) + ", before the " + timeTextOf(statedMicroseconds) +
           " its header states";
}
