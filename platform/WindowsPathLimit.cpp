/*
 * Counts a UTF-8 path in UTF-16 units; characters past U+FFFF count two.
 */
#include "platform/WindowsPathLimit.h"

#include "platform/Utf.h"

size_t windowsPathLength(const std::string& path) { return utf8ToUtf16(path).size(); }
