#pragma once
// The AC-3 encode job's work apart from its page and thread: over input
// streams the job has opened it sets up the PCM reader and the encoder
// (priming included), then encodes block by block into the output stream.
// Every line goes to standard error.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "encoders/pcm/PcmReader.h"
#include "encoders/ac3/aften.h"

struct Ac3EncodeSettings {
    int layoutRow = 7;     // row of the layout choice, 0..7
    int lfe = 0;
    int bitrateKbps = 0;   // 0: the encoder chooses
    int threads = 1;
    int simd[4] = {0, 0, 0, 0};  // MMX, SSE, SSE2, SSE3
};

enum class Ac3EncodeEnd { Finished, Cancelled, Failed };

// Why setUp refused the inputs or settings.
enum class Ac3SetUpError {
    None,
    UnreadableInput,   // not a WAV file the reader takes
    NotMono,           // several files, one of them not mono
    RatesDiffer,       // several files of different sample rates
    ChannelsMismatch,  // channel count against the layout
    LfeMismatch,       // LFE flag against the channel count
    LayoutNotEncodable,
    EncoderRefused,    // the encoder took no such parameters (a sample rate, say)
    OutOfMemory,
};

class Ac3Encoding {
public:
    using Remap = void (*)(void*, int, int, A52SampleFormat, int);
    // Moves the job's bar: 0 at the start, the percentage with each progress
    // line, 100 at the end.
    using Progress = void (*)(void* user, unsigned percent);

    AftenContext context{};
    Remap remap = nullptr;
    uint8_t* frameBuffer = nullptr;  // one coded frame
    float* samples = nullptr;        // 1536 x channels: the priming block, then each block read
    int32_t samplesRead = 0;
    int32_t lastFrameBytes = 0;
    PcmReader reader;
    uint64_t samplesDone = 0;   // 1536 per frame written
    uint64_t bytesWritten = 0;
    uint32_t lastSecond = 0;
    uint32_t currentSecond = 0;
    uint32_t percent = 0;
    float kbps = 0;
    float qualitySum = 0;
    float bandwidthSum = 0;
    int32_t frameCount = 0;
    int32_t endOfInput = 0;
    int32_t channels = 0;
    int32_t acmod = 0;
    int64_t elapsedMs = 0;  // of the last encode()
    Ac3SetUpError setUpError = Ac3SetUpError::None;  // of the last setUp()

    Ac3Encoding() = default;
    ~Ac3Encoding() { release(); }
    Ac3Encoding(const Ac3Encoding&) = delete;
    Ac3Encoding& operator=(const Ac3Encoding&) = delete;

    // The reader over the streams, the checks of the channels against the
    // mode, the buffers, the priming block and the encoder. False after the
    // reason has been written and kept in setUpError. names (may be null)
    // name the inputs in the reader's failures.
    bool setUp(int32_t fileCount, FILE* const* inputs, const Ac3EncodeSettings& settings,
               const char* const* names = nullptr);
    // Encodes until the input ends, cancel is set or something fails; the
    // output keeps the frames written. A failed read, encode or write (a full
    // disk included) is Failed.
    Ac3EncodeEnd encode(FILE* output, const std::atomic<uint8_t>& cancel, Progress progress, void* user);
    // Frees the buffers, closes the reader and the encoder; the streams stay open.
    void release();

private:
    bool writeFrame(FILE* output, int bytes);
    void reportProgress(int64_t now, int64_t* lastUpdate, Progress progress, void* user);
    void finish(int64_t start);
    bool refuse(Ac3SetUpError error, const char* line);
};
