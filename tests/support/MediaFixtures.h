#pragma once
// Media fixtures made with Debian's ffmpeg, and ffprobe's view of a file as
// an independent oracle.
#include <map>
#include <string>
#include <vector>

#include "support/TestFiles.h"

// Runs `ffmpeg -y -hide_banner -loglevel error -nostdin ARGS...`.
CommandResult runFfmpeg(const std::vector<std::string>& args);
// The same; true when it succeeded.
bool ffmpegMake(const std::vector<std::string>& args);

using ProbeFields = std::map<std::string, std::string>;  // "codec_name", "tag:language", ...
// One entry per audio stream, in stream order.
std::vector<ProbeFields> ffprobeAudioStreams(const std::string& path);
ProbeFields ffprobeFormat(const std::string& path);
// One entry per packet of the first audio stream, in file order ("pts_time", "pos", "size", ...).
std::vector<ProbeFields> ffprobeAudioPackets(const std::string& path);
