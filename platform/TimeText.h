#pragma once
// Times in the run's lines, and the line of a file shorter than its header.
#include <cstdint>
#include <string>

// "hh:mm:ss.mmm" of a point in a stream; 00:00:00.000 for zero or less.
std::string timeTextOf(int64_t microseconds);
// "<file> ends at T, before the T2 its header states": what is said of an
// input that ends before the length its header gives, whatever reads it.
std::string endsEarlyText(const std::string& file, int64_t endMicroseconds, int64_t statedMicroseconds);
