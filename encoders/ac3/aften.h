#pragma once
// The aften calls the AC-3 encode job makes, with aften's names and meaning,
// carried out by FFmpeg's "ac3" encoder. Only what the job uses is here:
// constant bit rate, 32-bit float input, one frame out per call.
#include <cstdint>

enum A52SampleFormat {
    A52_SAMPLE_FMT_U8 = 0,
    A52_SAMPLE_FMT_S16,
    A52_SAMPLE_FMT_S20,
    A52_SAMPLE_FMT_S24,
    A52_SAMPLE_FMT_S32,
    A52_SAMPLE_FMT_FLT,  // 5: the only input format the encoder takes
    A52_SAMPLE_FMT_DBL,
    A52_SAMPLE_FMT_S8
};

enum AftenEncMode { AFTEN_ENC_MODE_CBR = 0, AFTEN_ENC_MODE_VBR };

constexpr int A52_SAMPLES_PER_FRAME = 1536;
constexpr int A52_MAX_CODED_FRAME_SIZE = 3840;
// The signal that precedes the first frame, given to aften_encode_init.
constexpr int A52_INITIAL_SAMPLES = 256;

struct AftenEncParams {
    int encoding_mode;
    int bitrate;        // kbit/s; 0 chooses from the full-band channel count
    int quality;        // VBR only
    int bitalloc_fast;
    int expstr_search;
};

struct AftenSimdInstructions {
    int mmx;
    int sse;
    int sse2;
    int sse3;
};

struct AftenSystemParams {
    int n_threads;
    AftenSimdInstructions wanted_simd_instructions;
};

// Filled by every aften_encode_frame call that returns a frame.
struct AftenStatus {
    int quality;   // (coarse SNR offset - 15) * 16 + fine SNR offset of the first channel
    int bit_rate;  // kbit/s of that frame
    int bwcode;    // bandwidth code of the first full-band channel, 0..60
};

struct AftenPrivate;

struct AftenContext {
    AftenEncParams params;
    AftenSystemParams system;
    AftenStatus status;
    int channels;
    int acmod;
    int lfe;
    int sample_rate;
    A52SampleFormat sample_format;
    void* initial_samples;  // A52_INITIAL_SAMPLES interleaved frames in A/52 order, or null for silence
    AftenPrivate* private_context;
};

void aften_set_defaults(AftenContext* context);
// 0 when the parameters are accepted and the encoder is ready; otherwise a
// line on the log says why and the result is -1.
int aften_encode_init(AftenContext* context);
// count new interleaved frames (0..1536) in A/52 order. The size of the frame
// written to frameBuffer (room for A52_MAX_CODED_FRAME_SIZE bytes), 0 when
// none comes out, or -1. After the input has ended, calls with count 0 give
// what is still held, the frame carrying the end of the signal included,
// until one returns 0.
int aften_encode_frame(AftenContext* context, uint8_t* frameBuffer, const void* samples, int count);
// The bit rate in kbit/s the encoder takes for 1..5 full-band channels when
// the parameters leave it at 0.
int aften_default_bitrate(int fullBandChannels);
// Frees the encoder; nothing for a context that was never initialised.
void aften_encode_close(AftenContext* context);
// Whether the encoder behind this adapter writes a coding mode: FFmpeg's
// AC-3 encoder has neither dual mono (1+1) nor 2/2 with LFE.
bool aften_mode_encodable(int acmod, int lfe);
// Reorders count interleaved frames in place from WAV to A/52 channel order.
void aften_remap_wav_to_a52(void* samples, int count, int channels, A52SampleFormat format, int acmod);
