#pragma once
// The output files a transcode makes for an output named path under
// currentSettings (one per channel for the per-channel type), opened as the
// session opens them; commit() puts them in place as the session does.
#include <string>

#include "engine/transcode/TranscodeChoices.h"
#include "platform/files/OutputSet.h"

struct RunFiles {
    explicit RunFiles(const std::string& path) : opened(files.open(runOutputFiles(currentSettings, path))) {}
    OutputSet files;
    bool opened;
};
