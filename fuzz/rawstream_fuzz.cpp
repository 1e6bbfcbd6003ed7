// The raw-stream probe and the split pass over any bytes, with a small read
// chunk and write buffer so that every refill and flush path is taken.
#include <memory>

#include "engine/rawstream/Splitting.h"
#include "fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (quietCore(), fuzzFolder() + "/in.thd+ac3");
    if (!writeBytes(path, data, size)) return 0;
    {
        std::unique_ptr<Splitting> probe(Splitting::create());
        if (probe && probe->openForProbe(path, 1)) probe->probe();
    }
    std::unique_ptr<Splitting> splitter(Splitting::create(1, 4096));
    if (!splitter || !splitter->openForSplit(path)) return 0;
    splitter->split();
    splitter->close();
    splitter->removeOutput();
    return 0;
}
