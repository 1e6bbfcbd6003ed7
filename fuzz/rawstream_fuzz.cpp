// The raw-stream probe and the split pass over any bytes. With a small read
// chunk and write buffer, so that every refill and flush path is taken, the
// split must keep what it keeps with a chunk that holds the whole input;
// what it keeps is the input's own units, in order, each one whole, and
// nothing only when it fails.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/rawstream/RawUnit.h"
#include "engine/rawstream/Splitting.h"
#include "engine/rawstream/UnitCheck.h"
#include "fuzz/FuzzFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Whether kept is made of whole TrueHD/MLP units, the first with a major
// sync, each of them found in the input after the one before.
bool wholeUnitsOfTheInput(const Bytes& kept, const uint8_t* data, size_t size) {
    MajorSyncInfo sync;
    const uint8_t* from = data;
    for (size_t at = 0; at < kept.size();) {
        RawUnit unit;
        if (!checkUnitStart(&kept[at], kept.size() - at, &sync, &unit, true) || unit.length > kept.size() - at)
            return false;
        const uint8_t* found = std::search(from, data + size, &kept[at], &kept[at] + unit.length);
        if (found == data + size) return false;
        from = found + unit.length;
        at += unit.length;
    }
    return true;
}

struct Split {
    bool ok = false;
    Bytes kept;
};

Bytes readAll(const std::string& path) {
    Bytes bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

Split splitWith(const std::string& path, uint32_t granularity, uint32_t writeBuffer) {
    Split r;
    std::unique_ptr<Splitting> splitter(Splitting::create(granularity, writeBuffer));
    if (!splitter || !splitter->openForSplit(path)) std::abort();
    r.ok = splitter->split();
    splitter->close();
    if (r.ok) r.kept = readAll(splitter->outputPath());
    splitter->removeOutput();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (quietCore(), fuzzFolder() + "/in.thd+ac3");
    if (!writeBytes(path, data, size)) return 0;
    {
        std::unique_ptr<Splitting> probe(Splitting::create());
        if (probe && probe->openForProbe(path, 1)) probe->probe();
    }
    const Split small = splitWith(path, 1, 4096);
    const Split large = splitWith(path, Splitting::kDefaultAllocationGranularity, Splitting::kWriteBufferSize);
    if (small.ok != large.ok || small.kept != large.kept) std::abort();
    if (small.ok == small.kept.empty()) std::abort();
    if (!wholeUnitsOfTheInput(small.kept, data, size)) std::abort();
    return 0;
}
