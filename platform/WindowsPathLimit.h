#pragma once
// The program keeps its paths in 260-character UTF-16 buffers, so a path it
// makes must fit in 259 UTF-16 characters and the terminator.
#include <cstddef>
#include <string>

constexpr size_t kMaxPathChars = 259;

// Length of a UTF-8 path in UTF-16 characters.
size_t windowsPathLength(const std::string& path);
inline bool fitsWindowsPath(const std::string& path) { return windowsPathLength(path) <= kMaxPathChars; }
