// The split pass at several read-chunk and write-buffer sizes, on one
// TrueHD+AC-3 file (the bench's core.thd, or a film's track): the median
// time of each pair of sizes, the rounds going through the sizes in turn.
// The temporary file goes in the input's folder, so a copy of the input on a
// tmpfs (/dev/shm) shows the memory copies without the disk.
//   split_buffer_bench FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/rawstream/Splitting.h"
#include "platform/PathText.h"

namespace {

struct Sizes {
    uint32_t granularity;  // the read chunk is 512 x this
    uint32_t writeBuffer;
};

double splitSeconds(const std::string& input, const Sizes& s) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Splitting> splitter(Splitting::create(s.granularity, s.writeBuffer));
    if (splitter) splitter->scratchFolder = folderOf(input);
    const bool ok = splitter && splitter->openForSplit(input) && splitter->split();
    if (splitter) splitter->close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (splitter) splitter->removeOutput();
    if (!ok) {
        std::fprintf(stderr, "the split pass failed\n");
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: split_buffer_bench FILE [ROUNDS]\n");
        return 2;
    }
    const std::string input = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<Sizes> sizes;
    for (uint32_t granularity : {64u, 256u, 1024u, 4096u, 65536u})
        for (uint32_t writeBuffer : {65536u, 1048576u, 10485760u}) sizes.push_back({granularity, writeBuffer});

    std::vector<std::vector<double>> times(sizes.size());
    splitSeconds(input, sizes.back());  // warm-up: the input into the page cache
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Every round in another order, so that no size always follows the same one.
            const size_t k = (i * 7 + size_t(r) * 3) % sizes.size();
            times[k].push_back(splitSeconds(input, sizes[k]));
        }

    std::printf("%12s %12s %9s %9s %9s\n", "read chunk", "write buffer", "median s", "min s", "max s");
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<double>& t = times[i];
        std::sort(t.begin(), t.end());
        std::printf("%9u KiB %8u KiB %9.3f %9.3f %9.3f\n", 512 * sizes[i].granularity / 1024, sizes[i].writeBuffer / 1024,
                    t[t.size() / 2], t.front(), t.back());
    }
    return 0;
}
