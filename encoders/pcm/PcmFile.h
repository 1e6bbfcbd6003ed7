#pragma once
// One WAV file read from a stdio stream the caller opened: a read-ahead
// block, a 64-bit logical position, the parsed header and the conversion
// of whole sample frames into the caller's format.
#include <cstdint>
#include <cstdio>

#include "encoders/pcm/PcmConverter.h"
#include "encoders/pcm/PcmSampleFormat.h"

struct PcmFormatDescriptor;

constexpr int32_t PcmByteBufferSize = 16384;
// The most frames one read delivers.
constexpr int32_t PcmMaxReadFrames = 240000;

struct PcmByteBuffer {
    FILE* stream = nullptr;  // not owned
    uint8_t* data = nullptr;
    int32_t index = 0;       // next unread byte in data
    int32_t held = 0;        // unread bytes from index on
};

// Work memory kept between reads, so that a read of a frame allocates nothing.
struct PcmScratch {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // At least bytes bytes (contents not kept); null when memory runs out.
    uint8_t* reserve(uint64_t bytes);
    void release();
};

struct PcmFile {
    PcmConverter convert = nullptr;
    PcmByteBuffer byteBuffer;
    uint64_t position = 0;      // next byte the reader consumes
    int32_t seekable = 0;
    int32_t readToEof = 0;      // read to the end of the file, not of the data chunk
    uint64_t fileSize = 0;      // 0 when unknown
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;      // PcmUnknownDataSize when only the end of the stream tells
    uint64_t statedDataSize = 0;  // as the header gives it; 0 when it gives none
    uint64_t sampleCount = 0;   // frames; 0 when the length is unknown
    int32_t isFloat = 0;
    int32_t formatId = 0;
    const PcmFormatDescriptor* format = nullptr;
    int32_t byteOrder = 0;      // 0 = little-endian
    int32_t channels = 0;
    uint32_t channelMask = 0;
    int32_t sampleRate = 0;
    int32_t blockAlign = 0;
    int32_t bits = 0;
    PcmSampleFormat sourceFormat = PcmSampleFormat::U8;
    PcmSampleFormat readFormat = PcmSampleFormat::U8;
    int32_t formatTag = 0;
    PcmScratch work;            // the raw bytes of one read

    // Sets the file's sample format (code clamped into 0..7) and what follows from it.
    void setSourceFormat(int32_t code);
    // Makes the byte at target the next one read; 0 or -1.
    int seekPosition(uint64_t target);
    // Copies up to count bytes through the read-ahead block; fewer only at the
    // end of the stream. Leaves position to the caller.
    uint64_t readBytes(void* dest, uint64_t count);
    // Frees the read-ahead block and the work memory and forgets the stream.
    void release();
};

// A data chunk whose length only the end of the stream tells (a streamed
// WAV that says 0 or 0xFFFFFFFF and cannot be measured).
constexpr uint64_t PcmUnknownDataSize = UINT64_MAX;

// Prepares file over stream for delivery in readFormat and parses the header;
// on success the stream stands at the first sample byte. 0 or -1.
int pcmfile_init(PcmFile* file, FILE* stream, PcmSampleFormat readFormat);
// Reads up to frames whole frames (at most PcmMaxReadFrames) converted into
// out; the number delivered, 0 at the end, or -1 (also when the file has
// become shorter than it was at open, so that its data ends early).
int pcmfile_read_samples(PcmFile* file, void* out, int32_t frames);
