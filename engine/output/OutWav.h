#pragma once
// WAV with an RF64 header, 16, 24 or 32 bits.
#include "engine/output/MuxedOutput.h"

class OutWav : public MuxedOutput {
public:
    using MuxedOutput::MuxedOutput;

protected:
    int codecId() const override;
    const char* ownMuxer() const override { return "wav"; }
    const char* missingEncoderText() const override { return "Could not find a PCM encoder"; }
    int64_t bitRate() const override;
    void headerOptions(AVDictionary** options) const override;
    bool finishFile(int fd, int64_t start) override;
};

// FFmpeg's muxer writes a negative sample count into the ds64 chunk of an
// RF64 file that got no sample, and then cannot read the file back: an empty
// output (a run cancelled before its first packet) gets a count of 0.
// start: where the file begins in fd (-1: it cannot be gone back to).
bool repairEmptyRf64(int fd, int64_t start);
