#pragma once
// FFmpeg reads a name with a colon ("file:x.wav", "http:...") as a URL: the
// program hands it its files only through the file protocol on an absolute
// path, so a name is always a name.
#include <string>

std::string ffmpegFileUrl(const std::string& path);
