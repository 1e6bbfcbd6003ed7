#pragma once
// AAC, written as ADTS under a .aac name.
#include "engine/output/MuxedOutput.h"

class OutAAC : public MuxedOutput {
public:
    using MuxedOutput::MuxedOutput;

protected:
    int codecId() const override;
    const char* missingEncoderText() const override { return "Could not find an AAC encoder"; }
};
