/*
 * Turns an FFmpeg error code into its text through av_strerror.
 */
#include "platform/FfmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

std::string ffmpegError(int code) {
    char text[256] = {};
    av_strerror(code, text, sizeof text - 1);
    return text;
}
