#pragma once
// The lines the split pass says of what it left out of a raw stream.
#include <cstdint>
#include <string>

// What the left-out bytes cost, in the input's own time (`rate` 0: a rate
// code the stream does not name, so the count is in samples).
struct AudioSpan {
    int64_t fromSamples = 0;  // into the input's audio
    int64_t samples = 0;
    uint32_t rate = 0;
};

std::string beginsLeftOutLine(uint64_t bytes);
std::string cutUnitLine(uint64_t at);
// Bytes [from, to) of the input; the rest of the line says what they cost.
std::string damagedMissingLine(uint64_t from, uint64_t to, const AudioSpan& missing);
std::string damagedRepeatLine(uint64_t from, uint64_t to, const AudioSpan& repeated);
std::string damagedAc3Line(uint64_t from, uint64_t to);
std::string damagedWholeLine(uint64_t from, uint64_t to);
std::string damagedAtEndLine(uint64_t from, uint64_t to);
// Whole units are not in the input before the unit at `at`.
std::string unitsMissingLine(uint64_t at, const AudioSpan& missing);
