#pragma once
// What kind of thing a name leads to, where an output must know.
#include <string>

// Whether path (its links followed) is a device, FIFO, pipe or socket: a
// stream of bytes, written itself, with no folder of files beside it.
bool isDeviceOrPipe(const std::string& path);
