#pragma once
// File formats the PCM reader knows, found by id. Only WAV (id 1) exists.
#include <cstdint>

struct PcmFile;

struct PcmFormatDescriptor {
    const char* shortName;
    const char* longName;
    int32_t id;
    int (*probe)(const uint8_t* bytes, int32_t size);  // never run: the id is always given
    int (*parse)(PcmFile* file);
    const PcmFormatDescriptor* next;
};

constexpr int32_t PcmFormatWave = 1;

// The descriptor with that id, or null.
const PcmFormatDescriptor* pcmFindFormat(int32_t id);
