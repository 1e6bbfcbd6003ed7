/*
 * Runs the ffmpeg and ffprobe command-line tools through runCommand and parses ffprobe's compact
 * output into one key/value map per printed line. The three ffprobe helpers differ only in the
 * arguments that choose what ffprobe prints.
 */
#include "support/MediaFixtures.h"

#include <sstream>

CommandResult runFfmpeg(const std::vector<std::string>& args) {
    // The fixed options come before the caller's arguments: overwrite outputs, print only errors
    // and never read standard input.
    std::vector<std::string> argv = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-nostdin"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}

bool ffmpegMake(const std::vector<std::string>& args) { return runFfmpeg(args).exitCode == 0; }

namespace {

// ffprobe's compact writer: "section|key=value|key=value" per line.
std::vector<ProbeFields> probeSections(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "compact"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<ProbeFields> sections;
    std::istringstream lines(runCommand(argv).output);
    std::string line;
    while (std::getline(lines, line)) {
        ProbeFields fields;
        std::istringstream parts(line);
        std::string part;
        // The first field is the section name and is discarded.
        std::getline(parts, part, '|');  // section name
        while (std::getline(parts, part, '|')) {
            const size_t eq = part.find('=');
            // Parts without '=' are skipped, the value keeps everything after the first '=', and a
            // repeated key keeps its last value.
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        // Every line becomes an entry, so an empty line gives an empty map.
        sections.push_back(fields);
    }
    return sections;
}

}  // namespace

std::vector<ProbeFields> ffprobeAudioStreams(const std::string& path) {
    return probeSections({"-select_streams", "a", "-show_streams", path});
}

ProbeFields ffprobeFormat(const std::string& path) {
    auto sections = probeSections({"-show_format", path});
    // No output at all gives an empty map.
    return sections.empty() ? ProbeFields() : sections[0];
}

std::vector<ProbeFields> ffprobeAudioPackets(const std::string& path) {
    return probeSections({"-select_streams", "a:0", "-show_packets", path});
}
