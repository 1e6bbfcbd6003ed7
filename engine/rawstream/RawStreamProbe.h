#pragma once
// Raw TrueHD, MLP and AC-3 files carry no container: their name, or FFmpeg's
// choice of its raw demuxer for them, tells that they are raw, a probe of
// their first units what they hold.
#include <string>

// ".ac3", ".thd", ".mlp" or ".thd+ac3", in any case.
bool isRawStreamName(const std::string& path);

// ProbeKind of the first 384000 bytes of a file with a raw stream's name, or
// of any name that FFmpeg opens with its raw TrueHD, MLP or AC-3 demuxer;
// ProbeUnknown for any other file, a file that cannot be read, or bytes
// that do not tell.
int probeRawStream(const std::string& path);

// The failure of a raw stream that holds no chain of TrueHD units to decode.
extern const char kNoTrueHdAudio[];
