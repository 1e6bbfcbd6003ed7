#pragma once
// Small tests and cuts on UTF-8 Unix paths.
#include <functional>
#include <string>
#include <vector>

// The extension of a path's file name with its dot ("" when none).
std::string fileExtension(const std::string& path);
// The path without the extension of its file name.
std::string withoutExtension(const std::string& path);
// The folder a path's file is in: "." for a bare name, "/" at the root.
std::string folderOf(const std::string& path);
// The path by which this process (FFmpeg included) opens again the file
// fd holds open: "/proc/self/fd/N".
std::string descriptorPath(int fd);
bool sameTextIgnoringCase(const std::string& a, const std::string& b);
// The text with each mention of one of the paths replaced by nameOf's name
// for it; the longest path is tried first, so that a path that begins
// another is not taken for part of it.
std::string withNamesOf(const std::string& text, std::vector<std::string> paths,
                        const std::function<std::string(const std::string&)>& nameOf);
