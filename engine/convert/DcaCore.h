#pragma once
// Keeps only the DTS core frame at the start of each packet of a DTS-HD
// stream; the extension after it is dropped.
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

private:
    int64_t coresWritten = 0;  // a run without any core is a failure
};
