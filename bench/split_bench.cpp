// Split pass over a large TrueHD stream with an AC-3 core, against ffmpeg
// copying the same TrueHD units out of a plain raw stream.
//   split_bench [MiB of TrueHD, default 512]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/rawstream/Splitting.h"

#include "bench/BenchSupport.h"

using bench::secondsSince;
using bench::shell;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a whole file; a missing file gives an empty vector.
Bytes slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    // The target size of the TrueHD part, in MiB; unreadable text gives 0, and repeats below is
    // still at least 1.
    const double targetMiB = argc > 1 ? std::atof(argv[1]) : 512;
    const bench::ScratchDir scratch("split_bench");
    if (scratch.path().empty()) return 1;
    const std::string& dir = scratch.path();
    // One 60 s sine, upmixed to six channels, is encoded twice: as raw TrueHD and as 640 kbit/s
    // AC-3.
    const std::string make = bench::kFfmpeg + "-f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=60' -ac 6 ";
    if (shell(make + "-c:a truehd -strict -2 -f truehd " + dir + "/a.thd") != 0 ||
        shell(make + "-c:a ac3 -b:a 640k -f ac3 " + dir + "/a.ac3") != 0)
        return 1;
    const Bytes thd = slurp(dir + "/a.thd"), ac3 = slurp(dir + "/a.ac3");

    // One 2560-byte AC-3 frame after every 38 TrueHD units, as 1536 / 40 samples suggest.
    Bytes mixed;
    size_t frame = 0, units = 0;
    for (size_t at = 0; at + 2 <= thd.size();) {
        // A unit's length in 16-bit words is the low 12 bits of its first two bytes. For example,
        // 0x10 0x40 gives 64 words, so 128 bytes.
        const size_t size = size_t((thd[at] & 0x0F) << 8 | thd[at + 1]) * 2;
        // A zero length would never advance, so the walk stops there.
        if (size == 0) break;
        mixed.insert(mixed.end(), thd.begin() + long(at), thd.begin() + long(at + size));
        at += size;
        // At 640 kbit/s a 1536-sample frame at 48 kHz is 640000 × 0.032 / 8 = 2560 bytes. Frames
        // are inserted only while whole ones remain in the AC-3 file.
        if (++units % 38 == 0 && (frame + 1) * 2560 <= ac3.size()) {
            mixed.insert(mixed.end(), ac3.begin() + long(frame * 2560), ac3.begin() + long((frame + 1) * 2560));
            ++frame;
        }
    }
    // The TrueHD part repeats until it reaches the target. For example, 512 MiB over a 10 MiB
    // stream gives 51 repeats.
    const int repeats = std::max(1, int(targetMiB * 1048576 / double(thd.size())));
    {
        // The inner scope closes both streams, so the files are flushed before timing starts.
        std::ofstream plain(dir + "/big.thd", std::ios::binary), core(dir + "/big.thd+ac3", std::ios::binary);
        for (int i = 0; i < repeats; ++i) {
            plain.write(reinterpret_cast<const char*>(thd.data()), long(thd.size()));
            core.write(reinterpret_cast<const char*>(mixed.data()), long(mixed.size()));
        }
    }
    // Only the TrueHD bytes count, since both sides keep exactly those; the rates are therefore
    // comparable.
    const double mib = double(thd.size()) * repeats / 1048576;

    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Splitting> splitter(Splitting::create());
    // When opening fails, the split is skipped and ok is false.
    const bool ok = splitter->openForSplit(dir + "/big.thd+ac3") && splitter->split();
    splitter->close();
    const double ours = secondsSince(start);

    start = std::chrono::steady_clock::now();
    // ffmpeg's result is only printed; the exit status depends on our split alone.
    const int rc = shell("ffmpeg -hide_banner -loglevel quiet -nostdin -y -f truehd -i " + dir +
                         "/big.thd -c copy -f truehd " + dir + "/copy.thd");
    const double theirs = secondsSince(start);

    std::printf("TrueHD kept: %.0f MiB (input with core %.0f MiB)\n", mib, double(mixed.size()) * repeats / 1048576);
    std::printf("split pass:  %6.2f s  %7.1f MiB/s  %s\n", ours, mib / ours, ok ? "ok" : "FAILED");
    std::printf("ffmpeg copy: %6.2f s  %7.1f MiB/s  %s\n", theirs, mib / theirs, rc == 0 ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
