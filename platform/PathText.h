#pragma once
// Small tests and cuts on UTF-8 Unix paths.
#include <string>

// The extension of a path's file name with its dot ("" when none).
std::string fileExtension(const std::string& path);
// The path without the extension of its file name.
std::string withoutExtension(const std::string& path);
// The folder a path's file is in: "." for a bare name, "/" at the root.
std::string folderOf(const std::string& path);
bool sameTextIgnoringCase(const std::string& a, const std::string& b);
