#pragma once
#include <windows.h>

#include <string>

// Windows path (as dialogs and the shell give it) -> Unix path for fopen and
// FFmpeg. Wine resolves drive letters and case differences. Empty on failure.
std::string unixPath(const WCHAR* windowsPath);
