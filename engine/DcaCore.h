#pragma once
// Keeps only the DTS core frame at the start of each packet of a DTS-HD
// stream; the extension after it is dropped.
#include <cstddef>
#include <cstdint>

#include "engine/Demux.h"

class DcaCore : public Demux {
public:
    explicit DcaCore(PipelineContext* context) : Demux(context) {}
    int process() override;

    // Bytes of the core frame at the start of data, 0 when data does not
    // begin with a core sync word. Never more than size.
    static size_t coreSize(const uint8_t* data, size_t size);
};
