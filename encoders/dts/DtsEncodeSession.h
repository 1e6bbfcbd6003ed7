#pragma once
// The portable work of a DTS encode job: five or six mono WAV files read as
// one interleaved source, encoded in blocks of 512 frames at 48000 Hz with
// the DTS core encoder (AMODE 9), the frames written back to back and the
// closing frame last. The caller owns the streams.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/EncodeStep.h"
#include "encoders/pcm/PcmReader.h"
#include "encoders/dts/dcaenc.h"

// Bit rates of the page's bit-rate rows.
constexpr int32_t DtsJobBitrates[3] = {768000, 1509000, 1536000};
// DcaFrameFlags of the page's layout rows: 5.0, 5.1.
constexpr int32_t DtsJobLayoutFlags[2] = {DcaFlagBigEndian, DcaFlagBigEndian | DcaFlagLfe};

class DtsEncodeSession {
public:
    static constexpr int32_t sampleRate = 48000;
    static constexpr int32_t blockFrames = 512;
    static constexpr int32_t channelArrangement = 9;  // C, L, R, SL, SR

    DtsEncodeSession() = default;
    ~DtsEncodeSession();
    DtsEncodeSession(const DtsEncodeSession&) = delete;
    DtsEncodeSession& operator=(const DtsEncodeSession&) = delete;

    // 5 or 6 streams in the order FL FR FC [LFE] SL SR. False after the
    // reader's message and "invalid input file(s)" on standard error; names
    // (may be null) name the streams in the reader's failures.
    bool openInputs(int32_t count, FILE* const* streams, const char* const* names = nullptr);
    // Encoder and sample buffers for the page's rows; false after reporting.
    bool createEncoder(int32_t layoutRow, int32_t bitRateRow);
    // The same for any rate, arrangement (AMODE), bit rate and DcaFrameFlags
    // the encoder takes, for the input's channels in WAV order.
    bool createEncoder(int32_t rate, int32_t arrangement, int32_t bitRate, int32_t flags);
    void setOutput(FILE* stream) { output_ = stream; }

    // One block: More while input remains; Finished once the closing frame
    // is written and flushed; Failed (after a log line) on a read or write
    // error, and then no closing frame is written.
    EncodeStep step();

    uint64_t sampleCount() const { return reader_.sampleCount; }
    int32_t channels() const { return reader_.channels; }
    int32_t inputRate() const { return reader_.sampleRate; }
    // Why openInputs refused, where the reader says more than its log line.
    const std::string& inputRefusal() const { return reader_.openMessage; }
    // The inputs read so far that ended before their headers' length, one line each.
    const std::vector<std::string>& endedEarly() const { return reader_.endedEarly; }
    int32_t frameBytes();
    std::atomic<uint64_t> samplesDone{0};

private:
    EncodeStep encodeBlock(int32_t frames);
    EncodeStep finish();
    bool write(int32_t bytes);

    PcmReader reader_;
    dcaenc encoder_;
    DcaencContext* context_ = nullptr;
    int32_t* readBuffer_ = nullptr;
    int32_t* reorderBuffer_ = nullptr;
    FILE* output_ = nullptr;
    std::vector<uint8_t> frameBuffer_;  // one frame of the encoder's size
};
