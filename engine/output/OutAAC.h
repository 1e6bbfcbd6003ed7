/*
 * AAC output: MuxedOutput opens the AAC encoder and uses the adts muxer where the name does not
 * choose an offered one.
 */
#pragma once
// AAC, written as ADTS.
#include "engine/output/MuxedOutput.h"

class OutAAC : public MuxedOutput {
public:
    using MuxedOutput::MuxedOutput;

protected:
    int codecId() const override;
    const char* ownMuxer() const override { return "adts"; }
    const char* missingEncoderText() const override { return "Could not find an AAC encoder"; }
};
