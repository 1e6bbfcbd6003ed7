// The raw-stream probe and the split pass over any bytes, in memory. The
// first two bytes choose the read chunk, so that unit headers straddle every
// chunk end; with a small write buffer every flush path is taken too. The
// split must keep what the walk keeps straight over the input's bytes; what
// it keeps is the input's own units, in order, each one whole, and
// nothing only when it fails.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/rawstream/RawUnit.h"
#include "engine/rawstream/Splitting.h"
#include "engine/rawstream/UnitCheck.h"
#include "engine/rawstream/UnitProbe.h"
#include "engine/rawstream/UnitWalk.h"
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

// The kept units go to a file in memory, emptied for every split.
int memoryFile() {
    static const int fd = memfd_create("split", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}

Split splitWith(const uint8_t* data, size_t size, int64_t chunk, uint32_t writeBuffer) {
    Split r;
    std::unique_ptr<Splitting> splitter(Splitting::createWithChunk(chunk, writeBuffer));
    const int out = memoryFile();
    if (!splitter || !splitter->openForSplit(data, size, out)) std::abort();
    r.ok = splitter->split();
    splitter->close();
    if (!r.ok) return r;
    r.kept.resize(size_t(lseek(out, 0, SEEK_END)));
    if (pread(out, r.kept.data(), r.kept.size(), 0) != ssize_t(r.kept.size())) std::abort();
    return r;
}

// The walk straight over the fuzzer's bytes, which end where the input ends:
// a read past them is a fault the sanitizer sees.
Bytes walkInPlace(const uint8_t* data, size_t size) {
    struct Keep : UnitWalk::Sink {
        Bytes kept;
        bool keep(const uint8_t* unit, size_t n) override {
            kept.insert(kept.end(), unit, unit + n);
            return true;
        }
        void leftOut(const std::string&) override {}
    } sink;
    MemorySource source(data, size);
    UnitReader reader(source);
    UnitWalk().run(reader, sink);
    return sink.kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    static const bool quiet = (quietCore(), true);
    (void)quiet;
    if (inputSize < 2) return 0;
    const int64_t chunk = Splitting::kMinChunkSize + (input[0] << 8 | input[1]);
    const uint8_t* data = input + 2;
    const size_t size = inputSize - 2;
    MemorySource whole(data, size);
    probeUnits(whole);
    const Split split = splitWith(data, size, chunk, 4096);
    if (split.kept != walkInPlace(data, size)) std::abort();
    if (split.ok == split.kept.empty()) std::abort();
    if (!wholeUnitsOfTheInput(split.kept, data, size)) std::abort();
    return 0;
}
