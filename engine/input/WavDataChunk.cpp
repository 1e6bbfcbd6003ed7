/*
 * Finds where a WAV, RF64 or Wave64 file's data chunk starts and how long its header says it is,
 * without checking that against the file size. statedWavData opens the file as a regular file.
 * walk tries Wave64 first, then RIFF or RF64, each stepping chunk by chunk for at most maxChunks
 * chunks.
 */
#include "engine/input/WavDataChunk.h"

#include <unistd.h>

#include <cstring>

#include "platform/RegularFile.h"

namespace {

// A 32-bit size of all ones in an RF64 data chunk defers to the 64-bit size in ds64.
constexpr uint32_t sizeUnknown = 0xFFFFFFFF;
// Chunks before "data" are few; a longer walk is not a WAVE file worth trusting.
constexpr int maxChunks = 64;

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

bool readAt(int fd, uint64_t at, void* into, size_t bytes) {
    // A short read counts as failure, as at end of file.
    return pread(fd, into, bytes, static_cast<off_t>(at)) == static_cast<ssize_t>(bytes);
}

// Sony Wave64: chunks named by GUIDs, whose sizes count their 24-byte header
// and which start on 8-byte boundaries.
const uint8_t w64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
const uint8_t w64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// The GUID's first four bytes spell the chunk name, and the other twelve are shared by every name
// checked here.
bool w64Named(const uint8_t* guid, const char* name) {
    return std::memcmp(guid, name, 4) == 0 && std::memcmp(guid + 4, w64Tail, sizeof w64Tail) == 0;
}

bool walkW64(int fd, WavDataChunk* chunk) {
    uint8_t head[40];
    if (!readAt(fd, 0, head, sizeof head) || std::memcmp(head, w64Riff, sizeof w64Riff) != 0 ||
        !w64Named(head + 24, "wave"))
        return false;
    uint64_t at = sizeof head;
    for (int i = 0; i < maxChunks; ++i) {
        uint8_t header[24];
        if (!readAt(fd, at, header, sizeof header)) return false;
        const uint64_t size = le64(header + 16);
        // A size below its 24-byte header is malformed; the cap keeps start plus size within
        // int64.
        if (size < sizeof header || size > INT64_MAX / 2) return false;
        if (w64Named(header, "data")) {
            if (size == sizeof header) return false;
            chunk->start = static_cast<int64_t>(at + sizeof header);
            chunk->size = static_cast<int64_t>(size - sizeof header);
            return true;
        }
        // Rounds up to 8: at 40 with size 30, the next chunk is at 72.
        at += (size + 7) & ~uint64_t(7);
    }
    return false;
}

bool walk(int fd, WavDataChunk* chunk) {
    if (walkW64(fd, chunk)) return true;
    uint8_t riff[12];
    if (!readAt(fd, 0, riff, sizeof riff) || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(riff, "RIFF", 4) != 0) return false;
    uint64_t at = sizeof riff, size64 = 0;
    for (int i = 0; i < maxChunks; ++i) {
        uint8_t header[8];
        if (!readAt(fd, at, header, sizeof header)) return false;
        const uint32_t size = le32(header + 4);
        if (std::memcmp(header, "ds64", 4) == 0) {
            uint8_t ds64[16];  // RIFF size, then data size
            if (size < sizeof ds64 || !readAt(fd, at + 8, ds64, sizeof ds64)) return false;
            size64 = le64(ds64 + 8);
        } else if (std::memcmp(header, "data", 4) == 0) {
            // A data size of all ones takes the ds64 value in RF64 and refuses a plain RIFF file;
            // a zero size also refuses.
            const uint64_t stated = rf64 && size == sizeUnknown ? size64 : size;
            if (stated == 0 || (!rf64 && size == sizeUnknown) || stated > INT64_MAX / 2) return false;
            chunk->start = static_cast<int64_t>(at + 8);
            chunk->size = static_cast<int64_t>(stated);
            return true;
        }
        // Odd sizes carry a pad byte: size 11 at offset 12 puts the next header at 32.
        at += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    return false;
}

}  // namespace

bool statedWavData(const std::string& path, WavDataChunk* chunk) {
    uint64_t fileSize = 0;
    const int fd = openRegularFile(path, &fileSize);
    if (fd < 0) return false;
    const bool found = walk(fd, chunk);
    ::close(fd);
    return found;
}
