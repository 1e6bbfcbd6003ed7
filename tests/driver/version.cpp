/*
 * Prints the versions of the FFmpeg libraries and of SoundTouch that the driver runs with, one per
 * line.
 */
#include <cstdio>

#include <soundtouch/SoundTouch.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

#include "driver/Command.h"

namespace {

// Splits a packed library version into its major, minor and micro parts for printing.
void printVersion(const char* name, unsigned v) {
    std::printf("%s %u.%u.%u\n", name, AV_VERSION_MAJOR(v), AV_VERSION_MINOR(v), AV_VERSION_MICRO(v));
}

int run(int, char**) {
    std::printf("FFmpeg %s\n", av_version_info());
    printVersion("libavutil", avutil_version());
    printVersion("libavcodec", avcodec_version());
    printVersion("libavformat", avformat_version());
    printVersion("libavfilter", avfilter_version());
    printVersion("libswresample", swresample_version());
    std::printf("SoundTouch %s\n", soundtouch::SoundTouch::getVersionString());
    return 0;
}

const DriverCommand command("version", "", run);

}  // namespace
