/*
 * Overrides the muxed output's encoder choice, bit rate, missing-encoder message and header
 * options, all taken from the settings.
 */
#pragma once
// WAV with an RF64 header, 16, 24 or 32 bits.
#include "engine/MuxedOutput.h"

class OutWav : public MuxedOutput {
public:
    using MuxedOutput::MuxedOutput;

protected:
    int codecId() const override;
    const char* missingEncoderText() const override { return "Could not find a PCM encoder"; }
    int64_t bitRate() const override;
    void headerOptions(AVDictionary** options) const override;
};
