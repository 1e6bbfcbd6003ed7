#pragma once
// FFmpeg's text for an error code.
#include <string>

std::string ffmpegError(int code);
