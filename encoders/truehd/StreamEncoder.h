#pragma once
// One FFmpeg audio encoder fed one frame at a time from the caller's
// interleaved or planar buffer, its packets taken one by one, with the
// stream it has in the caller's format context.
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct StreamEncoder {
    AVStream* stream = nullptr;  // owned by the format context
    AVCodecContext* codecContext = nullptr;
    const AVCodec* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t nextPts = 0;     // start of the next frame, in samples (time base 1/sampleRate)
    int32_t frameSize = 0;   // samples per channel in one frame
    int32_t bufferSize = 0;  // bytes of one frame of all channels in the encoder's format
    int packetsToDrop = 0;   // packets of frames that only prime the encoder; not written

    StreamEncoder() = default;
    ~StreamEncoder();
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    // Layout FL FR FC [LFE] BL BR, time base 1/sampleRate; a new stream of
    // formatContext carries the encoder's parameters. 1, or -12 after the
    // failure was reported.
    int open(AVFormatContext* formatContext, AVCodecID id, int32_t sampleRate, int32_t channels, int64_t bitRate,
             int compliance);
    // One frame from data (bufferSize bytes, planes back to back when planar);
    // null data signals the end of the input. False after a log line.
    bool send(const uint8_t* data);
    // 1 with a packet in `packet` (unref it after use), 0 when none is ready
    // or the encoder is drained, -1 after a log line. The packets to drop
    // are taken out on the way.
    int receive();
};

// The codec's channel mask for the job's channel count: 5.1 or 5.0 (back).
uint64_t streamEncoderChannelMask(int32_t channels);
