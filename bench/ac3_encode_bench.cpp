// The AC-3 encode job's work (PCM reader, priming, aften calls over FFmpeg's
// ac3 encoder) against `ffmpeg -c:a ac3` on the same 5.1 WAV at 448 kbit/s:
// wall times, their ratio and the sizes written.
//   ac3_encode_bench [seconds, default 600]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "encoders/ac3/Ac3Encoding.h"

#include "bench/BenchSupport.h"

using bench::secondsSince;
using bench::shell;

namespace {

// Progress callback that ignores its reports.
void noBar(void*, unsigned) {}

bool encodeOurs(const std::string& wav, const std::string& out) {
    FILE* in = std::fopen(wav.c_str(), "rb");
    FILE* o = std::fopen(out.c_str(), "wb");
    // If either open fails, ok is false; whichever file did open is still closed below.
    bool ok = in && o;
    if (ok) {
        Ac3Encoding encoding;
        Ac3EncodeSettings settings;
        settings.layoutRow = 7;
        settings.lfe = 1;
        settings.bitrateKbps = 448;
        // Reads from one input file; the 448 kbit/s setting matches ffmpeg's -b:a 448k below.
        ok = encoding.setUp(1, &in, settings);
        // cancel is never set, so encode runs to the end unless it fails.
        std::atomic<uint8_t> cancel{0};
        ok = ok && encoding.encode(o, cancel, noBar, nullptr) == Ac3EncodeEnd::Finished;
    }
    // fclose's result counts toward ok because buffered writes can fail only when flushed.
    if (o) ok = std::fclose(o) == 0 && ok;
    if (in) std::fclose(in);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi yields 0 for a non-numeric argument.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const bench::ScratchDir dir("ac3_encode_bench");
    if (dir.path().empty()) return 1;
    const std::string wav = dir.file("in.wav"), ours = dir.file("ours.ac3"), theirs = dir.file("ffmpeg.ac3");
    // The six channels are scaled copies of one noise source, written as 16-bit PCM at 48000 Hz.
    if (shell(bench::kFfmpeg + "-f lavfi -i anoisesrc=a=0.3:r=48000:d=" + std::to_string(seconds) +
              " -af \"pan=5.1(side)|c0=c0|c1=0.9*c0|c2=0.8*c0|c3=0.5*c0|c4=0.7*c0|c5=0.6*c0\" -c:a pcm_s16le '" +
              wav + "'") != 0) {
        std::fprintf(stderr, "could not make the input\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    const bool ok = encodeOurs(wav, ours);
    const double oursTime = secondsSince(start);
    start = std::chrono::steady_clock::now();
    // Runs through the shell, so ffmpeg's time includes process start-up, which the in-process
    // encode does not pay.
    const int rc = shell(bench::kFfmpeg + "-i '" + wav + "' -c:a ac3 -b:a 448k -f ac3 '" + theirs + "'");
    const double ffmpegTime = secondsSince(start);
    // Both encodes run and are timed before either failure is reported.
    if (!ok || rc != 0) {
        std::fprintf(stderr, "an encode failed\n");
        return 1;
    }
    std::printf("%d s of 5.1 at 448 kbit/s\n", seconds);
    std::printf("ours:   %.2f s, %ju bytes\n", oursTime, static_cast<uintmax_t>(std::filesystem::file_size(ours)));
    std::printf("ffmpeg: %.2f s, %ju bytes\n", ffmpegTime, static_cast<uintmax_t>(std::filesystem::file_size(theirs)));
    // A ratio above 1 means ours took longer.
    std::printf("ratio (ours / ffmpeg): %.2f\n", oursTime / ffmpegTime);
    return 0;
}
