#include "engine/output/OutWav.h"

#include <cstdio>
#include <cstring>

#include "platform/Reporter.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/dict.h>
}

int OutWav::codecId() const {
    switch (settings->bitsPerSample) {
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return AV_CODEC_ID_PCM_S16LE;
    }
}

int64_t OutWav::bitRate() const {
    return int64_t(settings->bitsPerSample) * settings->sampleRate * settings->channels;
}

void OutWav::headerOptions(AVDictionary** options) const { av_dict_set(options, "rf64", "1", 0); }

int OutWav::open(const std::string& path, PipelineContext* runContext) {
    path_ = writePath(path);
    return MuxedOutput::open(path, runContext);
}

int OutWav::finish() {
    const int result = MuxedOutput::finish();
    if (result != 1) return result;
    if (!repairEmptyRf64(path_)) {
        reportFailure("Write audio file header error");
        return -12;
    }
    return 1;
}

namespace {

uint64_t le64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

bool repairEmptyRf64(const std::string& path) {
    // "RF64" size "WAVE" "ds64" size riffSize(8) dataSize(8) sampleCount(8)
    constexpr long kDataSize = 28, kSampleCount = 36;
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return false;
    unsigned char head[44];
    bool ok = true;
    if (std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "RF64", 4) == 0 &&
        std::memcmp(head + 12, "ds64", 4) == 0 && le64(head + kDataSize) == 0 && le64(head + kSampleCount) != 0) {
        static const unsigned char zero[8] = {};
        ok = std::fseek(file, kSampleCount, SEEK_SET) == 0 && std::fwrite(zero, 1, 8, file) == 8;
    }
    return std::fclose(file) == 0 && ok;
}
