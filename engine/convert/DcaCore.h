#pragma once
// Keeps only the DTS core frame at the start of each packet of a DTS-HD
// stream; the extension after it is dropped. FFmpeg's parser hands a stream
// that ends with a termination frame as one last packet of two frames, so
// the cores that follow in the packet are kept as well.
#include <cstddef>
#include <cstdint>

#include "engine/convert/Demux.h"

class DcaCore : public Demux {
public:
    explicit DcaCore(PipelineContext* context) : Demux(context) {}
    int process() override;

    // Bytes of the core frame at the start of data; 0 when data does not
    // begin with a whole core frame.
    static size_t coreSize(const uint8_t* data, size_t size);
    // Bytes of the extension substream at the start of data; 0 when data
    // does not begin with a whole one.
    static size_t substreamSize(const uint8_t* data, size_t size);
    // The unit at `at`, or at the next 4-byte boundary: a core frame or an
    // extension substream; bytes 0 when neither is there.
    struct Unit {
        size_t offset, bytes;
        bool core;
    };
    static Unit nextUnit(const uint8_t* data, size_t size, size_t at);
    // Calls visit(offset, bytes) for each core frame of a packet that begins
    // with one, up to the first unit that is neither a core nor a substream,
    // and while visit returns true. How many cores it visited.
    template <class Visit>
    static size_t forEachCore(const uint8_t* data, size_t size, Visit visit) {
        size_t count = 0;
        if (coreSize(data, size) == 0) return 0;
        for (Unit u = nextUnit(data, size, 0); u.bytes != 0; u = nextUnit(data, size, u.offset + u.bytes)) {
            if (!u.core) continue;
            ++count;
            if (!visit(u.offset, u.bytes)) break;
        }
        return count;
    }

private:
    int64_t coresWritten = 0;  // a run without any core is a failure
};
