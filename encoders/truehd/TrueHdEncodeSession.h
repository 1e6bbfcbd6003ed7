#pragma once
// The portable work of a TrueHD encode job: five or six mono WAV files read
// as one interleaved source and encoded at 48000 Hz with FFmpeg's TrueHD
// encoder, optionally with an AC-3 core (640000 bit/s) read a second time
// from the same files. The core's encoder is primed, so that the core decodes
// in step with the TrueHD stream and keeps its last samples. Packets go into
// the output without a container, the core's frames interleaved by the time
// of the first sample each decodes to; the "ac3" format context only owns the
// two streams. The caller owns the stdio streams.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/EncodeStep.h"
#include "encoders/ac3/Ac3Priming.h"
#include "encoders/pcm/PcmReader.h"
#include "encoders/truehd/CoreInterleaver.h"
#include "encoders/truehd/StreamEncoder.h"

struct SwrContext;

class TrueHdEncodeSession {
public:
    static constexpr int32_t sampleRate = 48000;
    static constexpr int64_t coreBitRate = 640000;

    TrueHdEncodeSession() = default;
    ~TrueHdEncodeSession();
    TrueHdEncodeSession(const TrueHdEncodeSession&) = delete;
    TrueHdEncodeSession& operator=(const TrueHdEncodeSession&) = delete;

    // thdStreams and, with the core, coreStreams: the same files opened twice,
    // in the order FL FR FC [LFE] SL SR. False after the reader's message and
    // "invalid input file(s)" on standard error; names (may be null) name the
    // files in the reader's lines.
    bool openInputs(int32_t count, FILE* const* thdStreams, FILE* const* coreStreams,
                    const char* const* names = nullptr);
    // Format context, encoders with their streams, buffers and the core's
    // converter; false after reporting.
    bool createEncoders();
    // One encoder of the job (TrueHD or the AC-3 core) with its stream in
    // formatContext: 1, or -12 after reporting.
    int openEncoder(StreamEncoder& encoder, AVFormatContext* formatContext, AVCodecID id, int32_t rate,
                    int32_t channels);
    void setOutput(FILE* stream);

    // One frame of the stream whose next frame starts first (the core on a
    // tie; the core's first frame, which primes it, starts before the input).
    // Finished once both streams have encoded the whole input, both encoders
    // are drained and the output is flushed; Failed after a log line on a
    // read, encode or write error.
    EncodeStep step();

    bool withCore() const { return core_; }
    const AVFormatContext* formatContext() const { return formatContext_; }
    uint64_t sampleCount() const { return thdReader_.sampleCount; }
    // Why openInputs refused, where the reader says more than its log line.
    const std::string& inputRefusal() const { return thdReader_.openMessage; }
    // The inputs read so far that ended before their headers' length, one line each.
    const std::vector<std::string>& endedEarly() const { return thdReader_.endedEarly; }
    // Input samples sent to the TrueHD encoder so far.
    std::atomic<uint64_t> thdSamplesDone{0};

    StreamEncoder thd;
    StreamEncoder ac3;

private:
    EncodeStep encodeTrueHDFrame();
    EncodeStep encodeAc3Frame();
    EncodeStep finish();
    // Fills coreBuffer_ with the core's next frame: the priming silence
    // before the first one, the input, then silence. The input samples in
    // it, or -1 after a log line.
    int32_t readCoreFrame();
    // Hands every packet the encoder has ready to the interleaver.
    bool collect(StreamEncoder& encoder, CoreInterleaver::Lane lane);

    AVFormatContext* formatContext_ = nullptr;
    PcmReader thdReader_;
    PcmReader coreReader_;
    bool core_ = false;
    bool thdEnded_ = false;  // the TrueHD stream has encoded the whole input
    bool coreEnded_ = true;  // the same for the core, its end silence included
    bool coreInputEnded_ = false;
    Ac3Priming corePriming_;
    int32_t coreLead_ = 0;         // silence before the input in the next core frame
    int64_t coreSamplesRead_ = 0;  // input samples the core has read
    int32_t channels_ = 0;
    uint8_t* thdBuffer_ = nullptr;
    float* coreBuffer_ = nullptr;
    SwrContext* resampler_ = nullptr;
    uint8_t** converted_ = nullptr;
    CoreInterleaver* interleaver_ = nullptr;
    FILE* output_ = nullptr;
};
