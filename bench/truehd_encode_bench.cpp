// The TrueHD encode session (six mono WAVs, with and without the AC-3 core)
// against the ffmpeg command encoding the same files: wall times and ratios.
//   truehd_encode_bench [seconds, default 60]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoders/truehd/TrueHdEncodeSession.h"

#include "bench/BenchSupport.h"

using bench::secondsSince;
using bench::shell;

namespace {

// Each WAV is opened once for the TrueHD stream and, with the core, a second time, so the AC-3
// side reads from its own handle. Every handle opened is closed on every path.
bool encodeOurs(const std::vector<std::string>& wavs, bool withCore, const std::string& out) {
    std::vector<FILE*> thd, core;
    bool ok = true;
    for (const std::string& w : wavs) {
        thd.push_back(std::fopen(w.c_str(), "rb"));
        core.push_back(withCore ? std::fopen(w.c_str(), "rb") : nullptr);
        // A failed open still pushes its null, so the closing loops below skip it.
        ok = ok && thd.back() && (!withCore || core.back());
    }
    // The output is opened even when an input failed; it is then closed without encoding.
    FILE* o = std::fopen(out.c_str(), "wb");
    if (ok && o) {
        TrueHdEncodeSession session;
        // Without the core, openInputs gets null instead of a core array.
        ok = session.openInputs(int32_t(wavs.size()), thd.data(), withCore ? core.data() : nullptr) &&
             session.createEncoders();
        session.setOutput(o);
        // Steps until the session stops returning More; only Finished counts as success. After a
        // failed setup the loop never runs.
        EncodeStep step = ok ? EncodeStep::More : EncodeStep::Failed;
        while (step == EncodeStep::More) step = session.step();
        ok = step == EncodeStep::Finished;
    }
    // A failed close fails the run.
    if (o) ok = std::fclose(o) == 0 && ok;
    for (FILE* f : thd)
        if (f) std::fclose(f);
    for (FILE* f : core)
        if (f) std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // A duration below 1, including unreadable text read as 0, is refused.
    const int duration = argc > 1 ? std::atoi(argv[1]) : 60;
    const bench::ScratchDir scratch("truehd_bench");
    if (duration < 1 || scratch.path().empty()) return 1;
    const std::string& dir = scratch.path();
    const std::string& ff = bench::kFfmpeg;
    std::vector<std::string> wavs;
    std::string inputs, pads;
    for (int ch = 0; ch < 6; ++ch) {
        wavs.push_back(dir + "/ch" + std::to_string(ch) + ".wav");
        // Six mono 16-bit pink noise files with seeds 1..6.
        if (shell(ff + "-f lavfi -i anoisesrc=color=pink:sample_rate=48000:amplitude=0.5:seed=" + std::to_string(ch + 1) +
                  ":duration=" + std::to_string(duration) + " -c:a pcm_s16le " + wavs.back()) != 0) {
            std::fprintf(stderr, "could not make the noise\n");
            return 1;
        }
        inputs += "-i " + wavs.back() + " ";
        // Builds "[0:a][1:a]…[5:a]" to feed the join.
        pads += "[" + std::to_string(ch) + ":a]";
    }
    std::printf("%d s of six mono 16-bit 48000 Hz WAVs\n", duration);
    for (bool withCore : {false, true}) {
        auto start = std::chrono::steady_clock::now();
        const bool ok = encodeOurs(wavs, withCore, dir + "/ours.thd");
        const double ours = secondsSince(start);
        // Without the core, the join output is labelled [a]. With it, asplit makes [a] for TrueHD
        // and [b] for AC-3, and one ffmpeg process writes both files inside the same timing.
        start = std::chrono::steady_clock::now();
        // ffmpeg writes the two streams to files of their own; it does not interleave them.
        const std::string graph = "-filter_complex '" + pads + "join=inputs=6:channel_layout=5.1" +
                                  (withCore ? ",asplit=2[a][b]' " : "[a]' ");
        std::string command = ff + inputs + graph + "-map '[a]' -c:a truehd -strict -2 -f truehd " + dir + "/theirs.thd";
        if (withCore) command += " -map '[b]' -c:a ac3 -b:a 640k -f ac3 " + dir + "/theirs.ac3";
        const bool theirsOk = shell(command) == 0;
        const double theirs = secondsSince(start);
        // A ratio below 1 means ours is faster. A failure is marked in the row, but the exit
        // status stays 0.
        std::printf("%-12s ours %.2f s%s, ffmpeg %.2f s%s, ratio %.2f\n", withCore ? "with core" : "TrueHD only", ours,
                    ok ? "" : " (FAILED)", theirs, theirsOk ? "" : " (FAILED)", ours / theirs);
    }
    return 0;
}
