#pragma once
// FFmpeg's log, which carries every line the program writes to standard
// error, with each message in UTF-8: a stream dump can hold a container's
// tags in GBK, read here as GBK, and any byte still stray becomes U+FFFD.
// A UTF-8 message cut inside a character stays UTF-8, never read as GBK.
// Messages that are UTF-8 already go through FFmpeg's own callback as they are.
// The callback also counts the errors logged for a context (LoggedErrors).

#include <string>

// Once, before the first line.
void useUtf8Log();
// The message as UTF-8 (exposed for its test).
std::string utf8LogText(const std::string& message);
