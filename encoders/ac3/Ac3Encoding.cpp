/*
 * Sets up and runs one AC-3 encode, and setUp must come before encode. setUp opens the PCM reader
 * and checks its channel count against the layout row and LFE flag. It then allocates the sample
 * and frame buffers, reads the first 256 frames as priming and starts the encoder. encode reads
 * blocks of 1536 frames, reorders them from WAV to A/52 order, passes them to aften_encode_frame
 * and writes each frame that comes out, keeping the counters that reportProgress and finish print.
 * release, called by setUp and the destructor, frees what setUp made.
 */
#include "encoders/ac3/Ac3Encoding.h"

#include <cstdlib>
#include <cstring>

#include "encoders/ac3/Ac3Layouts.h"
#include "platform/Clock.h"

namespace {

constexpr int kBlock = A52_SAMPLES_PER_FRAME;
constexpr int kPriming = A52_INITIAL_SAMPLES;
// A last block longer than this leaves the end of the signal for one more frame.
constexpr int kTailLimit = kBlock - kPriming;
// A progress line is printed at most once per this many milliseconds.
constexpr int64_t kProgressEveryMs = 200;
// Standard error carries UTF-8 only, as every other line.
const char kElapsedLine[] = "用时：%d\n";

// Average rate from written bytes over coded time, for example 1000 bytes over 1536 samples at
// 48000 Hz gives 1000*8*48000/(1536*1000) = 250 kbit/s; with no samples yet it is 0.
float averageKbps(uint64_t bytes, int32_t rate, uint64_t samples) {
    return samples ? static_cast<float>(static_cast<double>(bytes) * 8.0 * rate / (static_cast<double>(samples) * 1000.0))
                   : 0.0f;
}

// Only the two multi-file refusals keep their own reason; any other open failure becomes
// UnreadableInput.
Ac3SetUpError readerRefusal(PcmOpenError error) {
    switch (error) {
        case PcmOpenError::NotMono: return Ac3SetUpError::NotMono;
        case PcmOpenError::RatesDiffer: return Ac3SetUpError::RatesDiffer;
        default: return Ac3SetUpError::UnreadableInput;
    }
}

}  // namespace

// Records the reason, prints the line when one is given, and returns false so that setUp can
// return its result directly.
bool Ac3Encoding::refuse(Ac3SetUpError error, const char* line) {
    setUpError = error;
    if (line) std::fputs(line, stderr);
    return false;
}

bool Ac3Encoding::setUp(int32_t fileCount, FILE* const* inputs, const Ac3EncodeSettings& settings,
                        const char* const* names) {
    // Frees the buffers, reader and encoder of an earlier setUp, so the object can be set up
    // again.
    release();
    setUpError = Ac3SetUpError::None;
    aften_set_defaults(&context);
    context.params.encoding_mode = AFTEN_ENC_MODE_CBR;
    context.params.bitrate = settings.bitrateKbps;
    context.params.quality = 240;
    context.params.bitalloc_fast = 0;
    context.params.expstr_search = 32;
    context.system.n_threads = settings.threads;
    context.system.wanted_simd_instructions = {settings.simd[0], settings.simd[1], settings.simd[2], settings.simd[3]};

    if (reader.open(fileCount, inputs, PcmSampleFormat::FLT, names) != 0)
        return refuse(readerRefusal(reader.openError), "invalid input file(s)\n");
    reader.setReadToEof(0);

    // The row indexes Ac3ModeTable, so it must be in 0..7 before the lookup.
    if (settings.layoutRow < 0 || settings.layoutRow > 7)
        return refuse(Ac3SetUpError::ChannelsMismatch, "acmod does not match number of channels\n");
    acmod = Ac3ModeTable[settings.layoutRow].acmod;
    const int c = reader.channels;
    // For example, row 7 gives acmod 7 with 5 full-band channels: 5 input channels need lfe 0 and
    // 6 need lfe 1; any other count is refused.
    const int f = Ac3AcmodChannels[acmod];
    if (c != f && c != f + 1) return refuse(Ac3SetUpError::ChannelsMismatch, "acmod does not match number of channels\n");
    if (settings.lfe != (c == f + 1 ? 1 : 0))
        return refuse(Ac3SetUpError::LfeMismatch, "acmod and lfe do not match number of channels\n");
    channels = c;
    context.channels = c;
    context.acmod = acmod;
    context.lfe = settings.lfe;
    context.sample_rate = reader.sampleRate;
    context.sample_format = A52_SAMPLE_FMT_FLT;

    // Zeroed allocations, so the unused tail of the sample buffer starts as silence.
    frameBuffer = static_cast<uint8_t*>(std::calloc(A52_MAX_CODED_FRAME_SIZE, 1));
    samples = static_cast<float*>(std::calloc(static_cast<size_t>(kBlock) * c, sizeof(float)));
    if (!frameBuffer || !samples) return refuse(Ac3SetUpError::OutOfMemory, nullptr);

    samplesRead = lastFrameBytes = 0;
    samplesDone = bytesWritten = 0;
    lastSecond = currentSecond = percent = 0;
    kbps = qualitySum = bandwidthSum = 0;
    frameCount = endOfInput = 0;
    remap = aften_remap_wav_to_a52;

    // The first 256 frames precede the first coded frame; a short input is
    // preceded by silence so that it still ends at frame 256.
    const int n = reader.read(samples, kPriming);
    // A failed priming read prints the same line as a failed open.
    if (n < 0) {
        std::fprintf(stderr, "invalid input file(s)\n");
        return false;
    }
    // For example, an input of 100 frames gives pad 156: the 100 frames move to the end of the
    // first 256 slots and the 156 in front become zeros.
    const int pad = kPriming - n;
    if (pad > 0) {
        std::memmove(samples + static_cast<size_t>(pad) * c, samples, sizeof(float) * static_cast<size_t>(n) * c);
        std::memset(samples, 0, sizeof(float) * static_cast<size_t>(pad) * c);
    }
    // Only the real frames are reordered; the padding is silence in every channel order.
    remap(samples + static_cast<size_t>(pad) * c, n, c, A52_SAMPLE_FMT_FLT, acmod);
    // The priming block lives in samples, which encode later overwrites, so it is only used during
    // aften_encode_init.
    context.initial_samples = samples;

    // The reason depends on the layout: a mode the encoder cannot write is reported as such, and
    // anything else counts as refused parameters.
    if (aften_encode_init(&context) != 0)
        return refuse(aften_mode_encodable(acmod, settings.lfe) ? Ac3SetUpError::EncoderRefused
                                                                : Ac3SetUpError::LayoutNotEncodable,
                      "error initializing encoder\n");
    return true;
}

Ac3EncodeEnd Ac3Encoding::encode(FILE* output, const std::atomic<uint8_t>& cancel, Progress progress, void* user) {
    const int64_t start = monotonicMs();
    // Starting one interval back lets the first frame pass the time check in reportProgress.
    int64_t lastUpdate = start - kProgressEveryMs;
    int lastN = 0;
    Ac3EncodeEnd end = Ac3EncodeEnd::Finished;
    progress(user, 0);
    for (;;) {
        // Cancel is checked once per block, so the block already being encoded and written
        // finishes first.
        if (cancel.load()) {
            end = Ac3EncodeEnd::Cancelled;
            break;
        }
        const int n = reader.read(samples, kBlock);
        samplesRead = n;
        if (n < 0) {
            std::fprintf(stderr, "Error encoding frame %d\n", frameCount);
            end = Ac3EncodeEnd::Failed;
            break;
        }
        remap(samples, n, channels, A52_SAMPLE_FMT_FLT, acmod);
        // Input ends without one more frame only if the last block that produced a frame held at
        // most 1280 frames. For example, lastN 1536 leaves endOfInput at 0, so count-0 calls
        // continue and the encoder sends out the held tail.
        if (n == 0 && lastN <= kTailLimit) endOfInput = 1;
        // A short block is filled with silence past its n frames while the input has not been
        // marked ended.
        if (!endOfInput && n < kBlock)
            std::memset(samples + static_cast<size_t>(n) * channels, 0,
                        sizeof(float) * static_cast<size_t>(kBlock - n) * channels);
        const int fs = aften_encode_frame(&context, frameBuffer, samples, n);
        lastFrameBytes = fs;
        if (fs < 0) {
            std::fprintf(stderr, "Error encoding frame %d\n", frameCount);
            end = Ac3EncodeEnd::Failed;
            break;
        }
        // Rounds in which the encoder returned nothing do not count. Each frame adds a whole block
        // to samplesDone, even when the last block was short.
        if (fs > 0) {
            samplesDone += kBlock;
            bytesWritten += static_cast<uint64_t>(fs);
            qualitySum += static_cast<float>(context.status.quality);
            bandwidthSum += static_cast<float>(context.status.bwcode);
            // Progress is reported before the write, with the sums that already include this
            // frame.
            reportProgress(monotonicMs(), &lastUpdate, progress, user);
            if (!writeFrame(output, fs)) {
                end = Ac3EncodeEnd::Failed;
                break;
            }
            // lastN only follows rounds that produced a frame, which is what the end test above
            // compares against.
            lastN = n;
            ++frameCount;
        }
        // A round that read nothing and got nothing ends the run, even before
        // a first frame: the encoder has nothing more to give.
        if (n == 0 && fs == 0) break;
    }
    // Buffered frames reach the disk here; a full disk fails the run.
    if (std::fflush(output) != 0 && end != Ac3EncodeEnd::Failed) {
        // A flush failure is only reported when no earlier failure was reported.
        std::fprintf(stderr, "Error writing frame %d\n", frameCount);
        end = Ac3EncodeEnd::Failed;
    }
    // The bar is set to 100 on every end, including cancel and failure.
    progress(user, 100);
    finish(start);
    return end;
}

// A short write fails the run.
bool Ac3Encoding::writeFrame(FILE* output, int bytes) {
    if (std::fwrite(frameBuffer, 1, static_cast<size_t>(bytes), output) == static_cast<size_t>(bytes)) return true;
    std::fprintf(stderr, "Error writing frame %d\n", frameCount);
    return false;
}

void Ac3Encoding::reportProgress(int64_t now, int64_t* lastUpdate, Progress progress, void* user) {
    // Calls closer together than the interval change nothing, not even lastSecond.
    if (now - *lastUpdate < kProgressEveryMs) return;
    // A rate of 0 is treated as 1 so the division cannot fault.
    const uint32_t rate = static_cast<uint32_t>(reader.sampleRate > 0 ? reader.sampleRate : 1);
    currentSecond = static_cast<uint32_t>(samplesDone / rate);
    // A line is printed after the first frame, once per new whole second of coded time, or when
    // the coded samples reach the input's length.
    if (frameCount > 0 && (currentSecond > lastSecond || samplesDone >= reader.sampleCount)) {
        percent = 0;
        kbps = averageKbps(bytesWritten, reader.sampleRate, samplesDone);
        if (reader.sampleCount > 0) {
            const float p = static_cast<float>(samplesDone) * 100.0f / static_cast<float>(reader.sampleCount);
            // Percent is capped at 100 because samplesDone counts whole blocks. For example, a
            // 2000-frame input with two frames written gives 3072 samples, which is over 100%.
            percent = p >= 100.0f ? 100u : static_cast<uint32_t>(p);
        }
        // frameCount is incremented only after this call, so frameCount + 1 is the number of
        // frames summed so far.
        std::fprintf(stderr, "\rprogress: %3u%% | q: %4.1f | bw: %2.1f | bitrate: %4.1f kbps ", percent,
                     qualitySum / static_cast<float>(frameCount + 1), bandwidthSum / static_cast<float>(frameCount + 1),
                     kbps);
        progress(user, percent);
    }
    // Both marks advance on every call that passes the interval, whether or not a line was
    // printed.
    lastSecond = currentSecond;
    *lastUpdate = now;
}

// Prints the elapsed-time line, then the final progress line with averages over all frames; frames
// is at least 1 so an empty run divides by 1.
void Ac3Encoding::finish(int64_t start) {
    elapsedMs = monotonicMs() - start;
    std::fprintf(stderr, kElapsedLine, static_cast<int>(elapsedMs));
    kbps = averageKbps(bytesWritten, reader.sampleRate, samplesDone);
    const float frames = static_cast<float>(frameCount > 0 ? frameCount : 1);
    std::fprintf(stderr, "\rprogress: 100%% | q: %4.1f | bw: %2.1f | bitrate: %4.1f kbps\n\n", qualitySum / frames,
                 bandwidthSum / frames, kbps);
}

// Pointers are reset to null so that a later release, from setUp or the destructor, does not free
// them again.
void Ac3Encoding::release() {
    std::free(samples);
    std::free(frameBuffer);
    samples = nullptr;
    frameBuffer = nullptr;
    reader.close();
    aften_encode_close(&context);
}
