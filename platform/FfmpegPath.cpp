/*
 * Prefixes "file:" to a path, first making a relative path absolute from the working folder.
 */
#include "platform/FfmpegPath.h"

#include <unistd.h>

#include <climits>

std::string ffmpegFileUrl(const std::string& path) {
    if (!path.empty() && path[0] == '/') return "file:" + path;
    char folder[PATH_MAX];
    // With no working folder known, the relative path is passed as it is.
    if (!getcwd(folder, sizeof folder)) return "file:" + path;
    return std::string("file:") + folder + "/" + path;
}
