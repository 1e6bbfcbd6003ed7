// The raw-stream probe and the split pass over any bytes, with a small read
// chunk and write buffer so that every refill and flush path is taken. The
// split must keep exactly the TrueHD/MLP units of the stream from its first
// whole unit on, as a plain walk over all the bytes at once finds them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/rawstream/RawUnit.h"
#include "engine/rawstream/Splitting.h"
#include "fuzz/FuzzFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool isSync(const RawUnit& unit) { return unit.kind == RawUnit::TrueHDSync || unit.kind == RawUnit::MlpSync; }

// Whether the units from `at` reach a second major sync; only units that end
// before the end of the data count.
bool reachesASecondSync(const uint8_t* data, size_t size, size_t at) {
    int syncs = 0;
    RawUnit unit;
    while (size - at >= kRawUnitHeaderBytes && classifyRawUnit(data + at, size - at, &unit) && unit.length != 0 &&
           unit.length < size - at) {
        if (isSync(unit) && ++syncs == 2) return true;
        at += unit.length;
    }
    return false;
}

// Where the stream's whole units begin: at 0 after whole AC-3 frames only,
// else at the first major-sync word whose units reach a second one, else 0.
size_t streamStart(const uint8_t* data, size_t size) {
    RawUnit unit;
    for (size_t at = 0; size - at >= kRawUnitHeaderBytes && classifyRawUnit(data + at, size - at, &unit);
         at += unit.length) {
        if (isSync(unit)) return 0;
        if (unit.kind != RawUnit::Ac3 || unit.length > size - at) break;
    }
    for (size_t at = 0; at + kRawUnitHeaderBytes <= size; ++at) {
        const uint32_t word = uint32_t(data[at + 4]) << 24 | data[at + 5] << 16 | data[at + 6] << 8 | data[at + 7];
        if ((word == kTrueHDMajorSyncWord || word == kMlpMajorSyncWord) && reachesASecondSync(data, size, at))
            return at;
    }
    return 0;
}

struct Expected {
    Bytes kept;
    bool damaged = false;
};

// The units from the stream's start (sought within the split's first chunk)
// to the end of the data, a unit it cuts off, or a unit that cannot be walked.
Expected expectedSplit(const uint8_t* data, size_t size, size_t firstChunk) {
    Expected e;
    RawUnit unit;
    for (size_t at = streamStart(data, std::min(size, firstChunk)); size - at >= kRawUnitHeaderBytes;) {
        if (!classifyRawUnit(data + at, size - at, &unit) || unit.length == 0) {
            e.damaged = true;
            break;
        }
        if (unit.length > size - at) break;
        if (unit.kind != RawUnit::Ac3) e.kept.insert(e.kept.end(), data + at, data + at + unit.length);
        at += unit.length;
    }
    return e;
}

Bytes readAll(const std::string& path) {
    Bytes bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (quietCore(), fuzzFolder() + "/in.thd+ac3");
    if (!writeBytes(path, data, size)) return 0;
    {
        std::unique_ptr<Splitting> probe(Splitting::create());
        if (probe && probe->openForProbe(path, 1)) probe->probe();
    }
    std::unique_ptr<Splitting> splitter(Splitting::create(1, 4096));
    if (!splitter || !splitter->openForSplit(path)) return 0;
    const Expected expected = expectedSplit(data, size, size_t(splitter->chunkSize()));
    const bool ok = splitter->split();
    splitter->close();
    if (ok == expected.damaged) std::abort();
    if (ok && readAll(splitter->outputPath()) != expected.kept) std::abort();
    splitter->removeOutput();
    return 0;
}
