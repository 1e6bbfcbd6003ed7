#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Windows path (as dialogs and the shell give it) -> Unix path for fopen and
// FFmpeg. Wine resolves drive letters and case differences. Empty on failure.
std::string unixPath(const WCHAR* windowsPath);
// Unix path -> Windows path as the pages show it ("Z:\home\..."); the Unix
// path itself when Wine has no drive for it.
std::u16string windowsPathOf(const std::string& unixPath);
// A message of the core (UTF-8) naming the given Unix paths as the pages show them.
std::string withWindowsPaths(const std::string& text, const std::vector<std::string>& unixPaths);
