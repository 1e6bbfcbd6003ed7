#pragma once
// State of one transcode run, shared by the job, the pipeline, every stage,
// the resampler and the output. It owns nothing: each pointer is created and
// released by the piece that fills it.
//
// The chain is pipeline -> filter -> stretch -> converter -> output, or
// pipeline -> Demux or DcaCore -> output for the copy types. A stage's open
// gives 1 when it and every stage after it are ready, else 0 or a negative
// code; a stage that did not open is never run. process takes its work from
// this record and leaves its results here:
//
//   field              written by                      read by
//   demuxPacket        pipeline, per packet read       Demux, DcaCore
//   decodedFrame       pipeline, per decoded frame     filter
//   filteredFrame      filter, per frame of its graph  stretch, converter
//   currentFrame       pipeline, filter, stretch       the stage they call
//   graphState         filter, stretch                 stretch, converter
//   endOfInput         pipeline                        every stage
//   muxer, encoderContext, encoder, outputStream, encoderFrame,
//   encoderPacket, outputFormat, frameSize
//                      muxed output's open             converter
//   encoderBuffer      muxed output's open             -
//   wavsBuffer         per-channel converter           per-channel converter
//   wavsBytes          per-channel converter           -
//   outputHandle       raw DTS output's open           DTS converter
//   samplesDone        converter                       the job's timer
//   bytePosition       pipeline                        the job's timer
//   cancel             the page's Cancel               pipeline, per packet
//
// A frame: the pipeline decodes each packet of the chosen stream into
// decodedFrame, points currentFrame at it and calls the head stage's process
// once per frame; for the copy types it calls the head once per packet, which
// reads demuxPacket. The filter pulls every frame its graph gives into
// filteredFrame and calls the next stage with currentFrame pointing there;
// without a graph it passes the call on. The stretch stage calls the
// converter with currentFrame pointing at batches of its own. The converter
// reads currentFrame and encodes or writes it.
//
// The end: after the last file the pipeline sets endOfInput, frees
// decodedFrame (it and currentFrame are null) and calls the head stage once
// more. With a graph the filter drains it, then calls the next stage once
// with graphState = graphDrained and currentFrame an empty filteredFrame; the
// stretch stage hands on what SoundTouch still holds (graphState reads 0
// meanwhile), then the same end. A converter takes the end from graphState
// when filteredFrame exists, else from endOfInput, and flushes. Every stage
// passes the end on exactly once.
//
// A failure: a stage reports it and returns a negative code, which every
// stage before it returns at once; the pipeline reads no further, finishes
// the output and ends the run as failed. 0 or more means all is well; a
// copy stage gives 0 for a packet it skipped (one without a DTS core). A
// cancel stops the pipeline before the next packet: the output is finished,
// the end does not travel.
//
// graphState: 0 until the first pull from the graph; then the last result of
// pulling from it (0 a frame, or an FFmpeg error code: AVERROR(EAGAIN) the
// graph wants more input, AVERROR_EOF it has ended); graphDrained once its
// last frame went on and the end follows. FFmpeg's error codes are negative
// and a pull that gives a frame returns 0, so graphDrained is neither.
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
    static constexpr int32_t graphDrained = INT32_MAX;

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
    int32_t endOfInput = 0;                       // 1 once the last input ended
    int32_t frameSize = 0;                        // encoder frame size; 0 for raw outputs
    int32_t graphState = 0;                       // see above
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
