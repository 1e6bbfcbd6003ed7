#pragma once
// FLAC; a name that selects none of the offered muxers still gets the flac muxer.
#include "engine/output/MuxedOutput.h"

class OutFlac : public MuxedOutput {
public:
    using MuxedOutput::MuxedOutput;
    int finish() override;

protected:
    int codecId() const override;
    const char* missingEncoderText() const override { return "Could not find a FLAC encoder"; }
    const char* ownMuxer() const override { return "flac"; }
    bool anyNameTakesOwnMuxer() const override { return true; }
    int encoderSampleFormat(const AVCodec* encoder) const override;

private:
    // Ends the encoder where the run did not (a cancel); false after a
    // reported failure.
    bool endEncoder();
};
