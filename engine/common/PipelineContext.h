#pragma once
// State of one transcode run, shared by the job, the pipeline, every stage,
// the resampler and the output. It owns nothing: each pointer is created and
// released by the piece that fills it.
#include <atomic>
#include <cstdint>
#include <cstdio>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;

struct PipelineContext {
    AVFormatContext* muxer = nullptr;             // output muxer
    AVCodecContext* encoderContext = nullptr;
    const AVCodec* encoder = nullptr;             // not owned
    AVStream* outputStream = nullptr;             // the muxer's one stream
    AVFrame* encoderFrame = nullptr;              // nb_samples == frameSize
    uint8_t* encoderBuffer = nullptr;             // sample memory of encoderFrame
    AVPacket* encoderPacket = nullptr;
    const AVOutputFormat* outputFormat = nullptr;  // not owned
    uint8_t* wavsBuffer = nullptr;                // converted block of the per-channel output
    AVFrame* decodedFrame = nullptr;
    AVPacket* demuxPacket = nullptr;              // the copy stages read it
    AVFrame* filteredFrame = nullptr;             // not null exactly when a filter graph exists
    AVFrame* currentFrame = nullptr;              // handed from one stage to the next; not owned
    std::FILE* outputHandle = nullptr;            // raw DTS output file
    int32_t endOfInput = 0;                       // 1 once the last input ended; stages flush
    int32_t frameSize = 0;                        // encoder frame size; 0 for raw outputs
    int32_t graphState = 0;                       // -1 once the filter graph is drained
    int32_t wavsBytes = 0;                        // bytes of the last block in wavsBuffer

    // Read from other threads (Cancel button, progress timer) while the
    // worker runs, hence atomic.
    std::atomic<uint8_t> cancel{0};
    std::atomic<int64_t> samplesDone{0};   // per channel, handed to the encoder
    std::atomic<int64_t> bytePosition{0};  // over all files of the input

    PipelineContext() = default;
    PipelineContext(const PipelineContext&) = delete;
    PipelineContext& operator=(const PipelineContext&) = delete;
};
