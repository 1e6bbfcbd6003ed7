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
    // The core frames of a packet that begins with one: (offset, bytes) of
    // each, up to the first unit that is neither a core nor a substream.
    struct Span {
        size_t offset, bytes;
    };
    static size_t coreFrames(const uint8_t* data, size_t size, Span* spans, size_t maxSpans);

private:
    int64_t coresWritten = 0;  // a run without any core is a failure
};
