// Wall time of the headless transcode against the ffmpeg command doing the
// same conversion, on generated 10-minute inputs. Runs alternate; the figure
// is the ratio of the medians (below 1: we are faster).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

namespace fs = std::filesystem;

// The time includes process start. Any nonzero exit ends the whole bench with status 1, so no row
// ever holds a failed run's time.
double runSeconds(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    if (bench::run(argv) != 0) {
        std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
        std::exit(1);
    }
    return bench::secondsSince(start);
}

// Sorts a copy and takes the element at size/2; with an even count that is the upper middle, for
// example index 2 of 4.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Makes an input by running ffmpeg with the same stop-on-failure rule; the time is thrown away.
void make(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    runSeconds(argv);
}

// A conversion as two argument lists: the driver's transcode options, and ffmpeg's options for the
// same result.
struct Case {
    const char* name;
    std::vector<std::string> ours;    // driver transcode options and paths
    std::vector<std::string> ffmpeg;  // ffmpeg arguments
};

}  // namespace

int main(int argc, char** argv) {
    // The driver is looked for two levels above this executable.
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string driver = (self.parent_path().parent_path() / "driver").string();
    // At least one round; unreadable text gives 0, which becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bench::ScratchDir dir("transcode_bench");
    if (dir.path().empty()) return 1;
    // Turns a file name into its path inside the scratch folder.
    auto at = [&](const char* name) { return dir.file(name); };

    const std::string surround = "sine=frequency=500:sample_rate=48000:duration=600";
    // Spreads the mono sine over six channels at falling gains, 1 down to 0.2, so that the
    // channels differ.
    const std::string pan = "pan=5.1(side)|c0=c0|c1=0.8*c0|c2=0.6*c0|c3=0.4*c0|c4=0.3*c0|c5=0.2*c0";
    std::fprintf(stderr, "making 10-minute inputs in %s\n", dir.path().c_str());
    make({"-f", "lavfi", "-i", surround, "-af", pan, "-c:a", "pcm_s24le", at("s51.wav")});
    // TrueHD in Matroska, encoded from the 5.1 WAV.
    make({"-i", at("s51.wav"), "-c:a", "truehd", "-strict", "-2", at("s51.mka")});
    make({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=600", "-ac", "2", "-c:a", "pcm_s16le",
          at("stereo.wav")});

    // Our outputs are named o*, ffmpeg's f*, so neither side overwrites the other. "-rf64 always"
    // makes ffmpeg write RF64 WAV like our WAV cases.
    const std::vector<Case> cases = {
        {"TrueHD 5.1 -> WAV(RF64) 24-bit",
         {"--type", "3", "--bits", "24", at("s51.mka"), at("o1.wav")},
         {"-i", at("s51.mka"), "-c:a", "pcm_s24le", "-rf64", "always", at("f1.wav")}},
        {"TrueHD 5.1 -> FLAC", {"--type", "4", at("s51.mka"), at("o2.flac")}, {"-i", at("s51.mka"), "-c:a", "flac", at("f2.flac")}},
        {"5.1 WAV -> AC-3 640k",
         {"--type", "1", "--bitrate", "640000", at("s51.wav"), at("o3.ac3")},
         {"-i", at("s51.wav"), "-c:a", "ac3", "-b:a", "640k", at("f3.ac3")}},
        {"48 -> 44.1 kHz WAV",
         {"--type", "3", "--rate", "44100", at("stereo.wav"), at("o4.wav")},
         {"-i", at("stereo.wav"), "-ar", "44100", "-c:a", "pcm_s16le", "-rf64", "always", at("f4.wav")}},
        {"Demux TrueHD", {"--type", "5", at("s51.mka"), at("o5.thd")}, {"-i", at("s51.mka"), "-c", "copy", "-f", "truehd", at("f5.thd")}},
    };

    std::printf("%-34s %10s %10s %8s\n", "conversion", "ours (s)", "ffmpeg (s)", "ratio");
    for (const Case& c : cases) {
        std::vector<std::string> ours = {driver, "transcode"};
        ours.insert(ours.end(), c.ours.begin(), c.ours.end());
        std::vector<std::string> theirs = {"ffmpeg", "-y", "-v", "error"};
        theirs.insert(theirs.end(), c.ffmpeg.begin(), c.ffmpeg.end());
        std::vector<double> a, b;
        // Within each round ours always runs first.
        for (int r = 0; r < rounds; ++r) {
            a.push_back(runSeconds(ours));
            b.push_back(runSeconds(theirs));
        }
        std::printf("%-34s %10.3f %10.3f %8.2f\n", c.name, median(a), median(b), median(a) / median(b));
        // Flushed so each row appears as soon as its case ends, even when stdout is a pipe.
        std::fflush(stdout);
    }
    return 0;
}
