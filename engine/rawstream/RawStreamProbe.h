#pragma once
// Raw TrueHD, MLP and AC-3 files carry no container: their name tells that
// they are raw, a probe of their first units what they hold.
#include <string>

// ".ac3", ".thd", ".mlp" or ".thd+ac3", in any case.
bool isRawStreamName(const std::string& path);

// ProbeKind of the first 384000 bytes of a file with a raw stream's name;
// ProbeUnknown for any other name, a file that cannot be read, or bytes that
// do not tell.
int probeRawStream(const std::string& path);
