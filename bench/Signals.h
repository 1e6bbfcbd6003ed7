#pragma once
// The test signals the benchmarks run on: 5.1(side), 48000 Hz, 24-bit WAVs
// that behave like film and music for the codecs (no sines).
#include <string>

enum class Signal { Pink, Music };

const char* signalName(Signal signal);
// Writes `seconds` of the signal; false when the file could not be written.
bool writeSignalWav(Signal signal, double seconds, const std::string& path);
