#pragma once
// The outputs written through an FFmpeg encoder and muxer. Opening prepares
// everything the encoding stage needs in the run's context: muxer, stream,
// encoder, encoder frame with its samples, packet.
#include "engine/output/IOutput.h"

struct AVCodec;
struct AVOutputFormat;
struct AVDictionary;

class MuxedOutput : public IOutput {
public:
    using IOutput::IOutput;
    ~MuxedOutput() override;
    int open(OutputSet& files, PipelineContext* context) override;
    // Encoded packets reach the muxer through the encoding stage.
    int write(const uint8_t*, size_t) override { return 1; }
    int finish() override;

protected:
    virtual int codecId() const = 0;                // AVCodecID of the encoder
    virtual const char* missingEncoderText() const = 0;
    virtual int64_t bitRate() const;
    // The muxer the type writes, for a name whose extension chooses none
    // (a device or FIFO, a name without an extension).
    virtual const char* ownMuxer() const = 0;
    // Whether any name that chooses none of the offered muxers gets ownMuxer.
    virtual bool anyNameTakesOwnMuxer() const { return false; }
    virtual void headerOptions(AVDictionary**) const {}
    // The sample format the encoder is fed; the encoder's first by default.
    virtual int encoderSampleFormat(const AVCodec* encoder) const;

    // What the file needs once the muxer has written all of it, through its
    // descriptor, where the output starts in it (-1: it cannot be gone back
    // to); false when that failed.
    virtual bool finishFile(int, int64_t) { return true; }

    int frameBufferSize = 0;

private:
    int fail(const char* sentence, bool dotted);
    int prepare();
    const AVOutputFormat* chooseFormat(const OutputTarget& target) const;

    OutputFile* file_ = nullptr;
};
