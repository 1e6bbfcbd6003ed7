// The probe and the split pass over streams made to lead a unit walk astray,
// in memory: seconds per run and megabytes a second, for sizes from the
// probe's window up. Both must grow with the input's size, not its square.
//   hostile_chains_bench [ROUNDS]
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/rawstream/Splitting.h"
#include "engine/rawstream/UnitProbe.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Bytes = std::vector<uint8_t>;

// Major-sync words every 16 bytes, each unit's length leading between two
// of them, so that no chain meets another sync.
Bytes syncWordsEvery16(size_t size) {
    Bytes b(size, 0);
    for (size_t at = 0; at + 16 <= size; at += 16) {
        const unsigned words = 4 + 8 * unsigned((at / 16) % 200);  // 8 + 16 k bytes: between two words
        b[at] = uint8_t(words >> 8 & 0x0F);
        b[at + 1] = uint8_t(words);
        b[at + 2] = uint8_t(at >> 8);
        b[at + 3] = uint8_t(at);
        b[at + 4] = 0xF8;
        b[at + 5] = 0x72;
        b[at + 6] = 0x6F;
        b[at + 7] = 0xBA;
    }
    return b;
}

uint16_t crc16(const uint8_t* data, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x002D : crc << 1);
    }
    return crc;
}

// A major-sync unit every 40 bytes whose header, major sync and directory
// check out and whose length leads to the next of them, but whose substream
// fails its parity: each is a place the stream could resume, read whole and
// refused. The worst the checks allow: every unit's body read for each.
Bytes damagedUnitsEvery40(size_t size) {
    constexpr size_t kLength = 8160, kStep = 40;
    Bytes b(size, 0x5A);
    for (size_t at = 0; at + kStep <= size; at += kStep) {
        uint8_t* u = &b[at];
        u[0] = uint8_t(kLength / 2 >> 8);
        u[1] = uint8_t(kLength / 2);
        u[2] = u[3] = 0;
        const uint8_t sync[] = {0xF8, 0x72, 0x6F, 0xBA, 0x00, 0x00, 0x00, 0x00};
        std::copy(sync, sync + 8, u + 4);
        std::fill(u + 12, u + 32, 0);
        u[20] = 0x10;  // one substream
        const uint16_t sum = crc16(u + 4, 24) ^ uint16_t(u[28] << 8 | u[29]);
        u[30] = uint8_t(sum >> 8);
        u[31] = uint8_t(sum);
        const unsigned words = (kLength - 34) / 2;
        u[32] = uint8_t(0x20 | (words >> 8 & 0x0F));  // with parity and CRC
        u[33] = uint8_t(words);
        uint8_t parity = 0;
        for (int i = 0; i < 4; ++i) parity ^= u[i];
        parity ^= u[32] ^ u[33];
        u[0] |= uint8_t(((parity >> 4 ^ parity) & 0x0F ^ 0x0F) << 4);
        u[34] = 0xFF;  // never a major-sync word where the next unit's header is read
    }
    return b;
}

// Bytes that look like the start of an AC-3 frame every 2 bytes.
Bytes ac3WordsEvery2(size_t size) {
    Bytes b(size);
    for (size_t at = 0; at < size; ++at) b[at] = at % 2 ? 0x77 : 0x0B;
    return b;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void probeAndSplit(const Bytes& stream) {
    MemorySource source(stream.data(), stream.size());
    probeUnits(source);
    std::unique_ptr<Splitting> splitter(Splitting::create());
    const int out = memfd_create("split", 0);
    if (!splitter || out < 0 || !splitter->openForSplit(stream.data(), stream.size(), out)) std::exit(1);
    splitter->split();
    splitter->close();
    ::close(out);
}

class Quiet : public Reporter {
public:
    void box(const std::string&, bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Quiet quiet;
    setReporter(&quiet);
    av_log_set_level(AV_LOG_QUIET);
    struct Shape {
        const char* name;
        Bytes (*make)(size_t);
    } shapes[] = {{"major-sync words every 16 bytes", syncWordsEvery16}, {"AC-3 sync words every 2 bytes", ac3WordsEvery2},
                      {"damaged major-sync units every 40", damagedUnitsEvery40}};
    std::printf("%-34s %10s %10s %10s\n", "stream", "MB", "median s", "MB/s");
    for (const Shape& shape : shapes)
        for (size_t size : {size_t(400000), size_t(4000000), size_t(32000000)}) {
            const Bytes stream = shape.make(size);
            std::vector<double> t;
            for (int r = 0; r < rounds; ++r) t.push_back(seconds([&] { probeAndSplit(stream); }));
            std::sort(t.begin(), t.end());
            const double median = t[t.size() / 2];
            std::printf("%-34s %10.1f %10.3f %10.1f\n", shape.name, double(size) / 1e6, median, double(size) / 1e6 / median);
        }
    return 0;
}
