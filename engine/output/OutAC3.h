/*
 * AC-3 output: MuxedOutput opens the AC-3 encoder and uses the ac3 muxer where the name does not
 * choose an offered one.
 */
#pragma once
// AC-3.
#include "engine/output/MuxedOutput.h"

class OutAC3 : public MuxedOutput {
public:
    using MuxedOutput::MuxedOutput;

protected:
    int codecId() const override;
    const char* ownMuxer() const override { return "ac3"; }
    const char* missingEncoderText() const override { return "Could not find an AC3 encoder"; }
};
