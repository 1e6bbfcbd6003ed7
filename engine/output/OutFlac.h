#pragma once
// FLAC; a name that selects none of the offered muxers still gets the flac muxer.
#include "engine/output/MuxedOutput.h"

class OutFlac : public MuxedOutput {
public:
    using MuxedOutput::MuxedOutput;

protected:
    int codecId() const override;
    const char* missingEncoderText() const override { return "Could not find a FLAC encoder"; }
    const char* ownMuxer() const override { return "flac"; }
    bool anyNameTakesOwnMuxer() const override { return true; }
    int encoderSampleFormat(const AVCodec* encoder) const override;
};
