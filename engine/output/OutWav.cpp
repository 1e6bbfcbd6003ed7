/*
 * Gives the RF64 WAV output its PCM encoder for the bit depth, its bit rate and the rf64 muxer
 * option. After the trailer, it zeroes the ds64 sample count of an empty file.
 */
#include "engine/output/OutWav.h"

#include <unistd.h>

#include <cstring>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/dict.h>
}

// Any depth other than 24 or 32 is written as 16-bit.
int OutWav::codecId() const {
    switch (settings->bitsPerSample) {
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return AV_CODEC_ID_PCM_S16LE;
    }
}

// For example, 24 bits × 48000 Hz × 2 channels gives 2304000 bits/s.
int64_t OutWav::bitRate() const {
    return int64_t(settings->bitsPerSample) * settings->sampleRate * settings->channels;
}

void OutWav::headerOptions(AVDictionary** options) const { av_dict_set(options, "rf64", "1", 0); }

bool OutWav::finishFile(int fd, int64_t start) { return repairEmptyRf64(fd, start); }

namespace {

uint64_t le64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

bool repairEmptyRf64(int fd, int64_t start) {
    // "RF64" size "WAVE" "ds64" size riffSize(8) dataSize(8) sampleCount(8)
    constexpr off_t kDataSize = 28, kSampleCount = 36;
    unsigned char head[44];
    // A file that cannot be gone back to is left as it is and counts as finished.
    if (start < 0) return true;
    // A head that is not RF64 with ds64, a nonzero data size, or a count that is already 0 needs
    // no repair.
    if (::pread(fd, head, sizeof head, static_cast<off_t>(start)) != static_cast<ssize_t>(sizeof head) || std::memcmp(head, "RF64", 4) != 0 ||
        std::memcmp(head + 12, "ds64", 4) != 0 || le64(head + kDataSize) != 0 || le64(head + kSampleCount) == 0)
        return true;
    static const unsigned char zero[8] = {};
    return ::pwrite(fd, zero, sizeof zero, static_cast<off_t>(start) + kSampleCount) == static_cast<ssize_t>(sizeof zero);
}
