/*
 * Owns the FFmpeg decoder context of one audio stream. open finds and opens the decoder and fills
 * description_, and closeDecoder or the destructor frees it. The format context it keeps is the
 * file's and is never freed here.
 */
#pragma once
// An audio stream of an input file, decoded with FFmpeg.
#include "engine/common/IInput.h"
#include "engine/common/StreamDescription.h"

class Streams : public IInput {
public:
    Streams() = default;
    ~Streams() override;
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    AVFormatContext* formatContext() override { return formatContext_; }
    AVCodecContext* codecContext() override { return codecContext_; }
    const AVCodec* codec() override { return codec_; }
    StreamDescription* description() override { return &description_; }
    bool open(AVStream* stream, AVFormatContext* file, int slot) override;
    void closeDecoder();

private:
    AVFormatContext* formatContext_ = nullptr;
    AVCodecContext* codecContext_ = nullptr;
    const AVCodec* codec_ = nullptr;
    StreamDescription description_;
};
