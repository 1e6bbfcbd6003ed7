// The aften calls as the AC-3 job uses them, checked against FFmpeg's AC-3
// decoder (ffprobe, ffmpeg): channel order, layouts, lengths, alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "encoders/ac3/aften.h"
#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"
#include "support/ToneWav.h"

namespace {

// Splits on whitespace: "L R LFE" gives three names.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Owns one aften context: zero-initialised, given the defaults, then set to float input with the
// given mode, channels, rate and kbit/s. Its destructor closes even after a failed init, which the
// refusal test relies on.
struct Encoder {
    AftenContext context{};
    explicit Encoder(int acmod, int lfe, int channels, int rate = 48000, int kbps = 448) {
        aften_set_defaults(&context);
        context.acmod = acmod;
        context.lfe = lfe;
        context.channels = channels;
        context.sample_rate = rate;
        context.sample_format = A52_SAMPLE_FMT_FLT;
        context.params.bitrate = kbps;
    }
    ~Encoder() { aften_encode_close(&context); }
};

// Encodes frames (A/52 order) in blocks of 1536 after the first 256 frames,
// which become the initial samples, then drains; the coded stream.
std::vector<uint8_t> encodeAll(Encoder& e, std::vector<float> samples) {
    // c is channels per frame; every offset below counts values, frames times c.
    const int c = e.context.channels;
    // A zeroed 256-frame block; the input's start is copied to its end, so input shorter than 256
    // frames is preceded by silence. Example: 100 stereo frames fill the last 200 of 512 values.
    std::vector<float> initial(static_cast<size_t>(A52_INITIAL_SAMPLES) * c, 0.0f);
    const size_t lead = std::min(initial.size(), samples.size());
    std::copy(samples.begin(), samples.begin() + static_cast<long>(lead), initial.end() - static_cast<long>(lead));
    e.context.initial_samples = initial.data();
    EXPECT_EQ(aften_encode_init(&e.context), 0);
    std::vector<uint8_t> out;
    uint8_t frame[A52_MAX_CODED_FRAME_SIZE];
    // Input already used as initial samples is skipped.
    size_t at = lead;
    for (;;) {
        // Up to 1536 frames per call; once the input is used up n is 0 and each call drains what
        // the encoder still holds.
        const int n = static_cast<int>(std::min<size_t>(A52_SAMPLES_PER_FRAME, (samples.size() - at) / c));
        const int fs = aften_encode_frame(&e.context, frame, n ? samples.data() + at : nullptr, n);
        EXPECT_GE(fs, 0);
        if (fs > 0) out.insert(out.end(), frame, frame + fs);
        at += static_cast<size_t>(n) * c;
        // Stops at the first zero-count call that returns no frame, after every remaining frame
        // has been drained.
        if (n == 0 && fs <= 0) break;
    }
    return out;
}

}  // namespace

TEST(AftenRemap, WavOrderBecomesA52Order) {
    struct Case {
        int acmod, lfe;
        const char* wav;
        const char* a52;
    } cases[] = {
        {1, 0, "C", "C"},
        {1, 1, "C LFE", "C LFE"},
        {2, 0, "L R", "L R"},
        {2, 1, "L R LFE", "L R LFE"},
        {3, 0, "L R C", "L C R"},
        {3, 1, "L R C LFE", "L C R LFE"},
        {4, 1, "L R LFE S", "L R S LFE"},
        {5, 0, "L R C S", "L C R S"},
        {5, 1, "L R C LFE S", "L C R S LFE"},
        {6, 0, "L R SL SR", "L R SL SR"},
        {6, 1, "L R LFE SL SR", "L R SL SR LFE"},
        {7, 0, "L R C SL SR", "L C R SL SR"},
        {7, 1, "L R C LFE SL SR", "L C R SL SR LFE"},
    };
    for (const Case& k : cases) {
        const std::vector<std::string> wav = words(k.wav), a52 = words(k.a52);
        const int c = static_cast<int>(wav.size());
        // Sample value = the WAV index; three frames, in both widths the job could use.
        std::vector<float> f(3 * c);
        std::vector<int16_t> s(3 * c);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < c; ++i) f[j * c + i] = static_cast<float>(i), s[j * c + i] = static_cast<int16_t>(i);
        aften_remap_wav_to_a52(f.data(), 3, c, A52_SAMPLE_FMT_FLT, k.acmod);
        aften_remap_wav_to_a52(s.data(), 3, c, A52_SAMPLE_FMT_S16, k.acmod);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < c; ++i) {
                EXPECT_EQ(wav[static_cast<size_t>(f[j * c + i])], a52[i]) << k.a52 << " frame " << j;
                EXPECT_EQ(wav[static_cast<size_t>(s[j * c + i])], a52[i]) << k.a52 << " (S16)";
            }
    }
    // 7 stands for any value; a remap of zero frames must leave it as it is.
    float one = 7.0f;
    aften_remap_wav_to_a52(&one, 0, 1, A52_SAMPLE_FMT_FLT, 1);  // a count of 0 does nothing
    EXPECT_EQ(one, 7.0f);
}

TEST(AftenInit, RefusesWhatItCannotEncode) {
    struct Case {
        const char* what;
        int acmod, lfe, channels, rate, kbps;
        A52SampleFormat format;
        int mode;
    } cases[] = {
        {"22050 Hz", 2, 0, 2, 22050, 192, A52_SAMPLE_FMT_FLT, AFTEN_ENC_MODE_CBR},
        {"dual mono", 0, 0, 2, 48000, 192, A52_SAMPLE_FMT_FLT, AFTEN_ENC_MODE_CBR},
        {"2/2 with LFE", 6, 1, 5, 48000, 448, A52_SAMPLE_FMT_FLT, AFTEN_ENC_MODE_CBR},
        {"channels against mode", 7, 1, 5, 48000, 448, A52_SAMPLE_FMT_FLT, AFTEN_ENC_MODE_CBR},
        {"acmod 8", 8, 0, 2, 48000, 448, A52_SAMPLE_FMT_FLT, AFTEN_ENC_MODE_CBR},
        {"100 kbit/s", 2, 0, 2, 48000, 100, A52_SAMPLE_FMT_FLT, AFTEN_ENC_MODE_CBR},
        {"16-bit input", 2, 0, 2, 48000, 192, A52_SAMPLE_FMT_S16, AFTEN_ENC_MODE_CBR},
        {"VBR", 2, 0, 2, 48000, 192, A52_SAMPLE_FMT_FLT, AFTEN_ENC_MODE_VBR},
    };
    // Each bad setting makes init return -1 and print a line starting "AC-3 encoder: ", and a
    // frame call on the failed context also returns -1.
    for (const Case& k : cases) {
        StderrCapture errors;
        Encoder e(k.acmod, k.lfe, k.channels, k.rate, k.kbps);
        e.context.sample_format = k.format;
        e.context.params.encoding_mode = k.mode;
        EXPECT_EQ(aften_encode_init(&e.context), -1) << k.what;
        EXPECT_NE(errors.text().find("AC-3 encoder: "), std::string::npos) << k.what;
        uint8_t frame[A52_MAX_CODED_FRAME_SIZE];
        EXPECT_EQ(aften_encode_frame(&e.context, frame, nullptr, 0), -1) << k.what;
    }
    AftenContext never{};
    aften_encode_close(&never);  // a context never set up closes quietly
}

TEST(AftenEncode, EveryModeDecodesWithItsLayoutAndEachToneInItsChannel) {
    struct Case {
        int acmod, lfe;
        const char* layout;  // as ffprobe names what the decoder gives
    } cases[] = {
        {1, 0, "mono"},     {1, 1, "2 channels (FC+LFE)"}, {2, 0, "stereo"},   {2, 1, "2.1"},
        {3, 0, "3.0"},      {3, 1, "3.1"},                 {4, 0, "3.0(back)"}, {4, 1, "4 channels (FL+FR+LFE+BC)"},
        {5, 0, "4.0"},      {5, 1, "4.1"},                 {6, 0, "quad(side)"}, {7, 0, "5.0(side)"},
        {7, 1, "5.1(side)"},
    };
    TempDir dir;
    const int64_t frames = 48000;
    for (const Case& k : cases) {
        // One tone per WAV channel; the LFE gets a low one it can carry.
        std::vector<double> freqs;
        // Full-bandwidth channels per mode: 1 for acmod 1, 2 for 2, 3 for 3 and 4, 4 for 5 and 6,
        // 5 for 7.
        const int full = k.acmod == 1 ? 1 : k.acmod == 2 ? 2 : k.acmod <= 4 ? 3 : k.acmod <= 6 ? 4 : 5;
        const int c = full + k.lfe;
        // The LFE's index in WAV order follows the front channels: after C for acmod 1, after L R
        // for 2, 4 and 6, after L R C for 3, 5 and 7, as in the remap table above.
        const int lfeAt = k.lfe ? (k.acmod == 1 ? 1 : k.acmod == 2 || k.acmod == 4 || k.acmod == 6 ? 2 : 3) : -1;
        // The other channels get 400, 630, 860 Hz and on, 230 Hz apart; the LFE gets 60 Hz.
        for (int i = 0; i < c; ++i) freqs.push_back(i == lfeAt ? 60.0 : 400.0 + 230.0 * i);
        std::vector<float> samples = toneSamples(48000, freqs, frames);
        // The encoder takes A/52 order; the checks below expect decoded channel i to carry WAV
        // channel i's tone.
        aften_remap_wav_to_a52(samples.data(), static_cast<int>(frames), c, A52_SAMPLE_FMT_FLT, k.acmod);
        Encoder e(k.acmod, k.lfe, c, 48000, 640);
        const std::string out = dir.file("mode" + std::to_string(k.acmod) + "_" + std::to_string(k.lfe) + ".ac3");
        writeFile(out, encodeAll(e, samples));

        const std::vector<ProbeFields> probe = ffprobeAudioStreams(out);
        ASSERT_EQ(probe.size(), 1u) << k.layout;
        EXPECT_EQ(probe[0].at("codec_name"), "ac3");
        EXPECT_EQ(probe[0].at("channels"), std::to_string(c)) << k.layout;
        EXPECT_EQ(probe[0].at("channel_layout"), k.layout);
        const Decoded d = decodeAudio(out);
        ASSERT_EQ(d.channels, c);
        // 48000 frames round up to 32 whole frames, 49152 samples.
        EXPECT_EQ(d.frames(), (frames + 1535) / 1536 * 1536) << k.layout;
        for (int i = 0; i < c; ++i) {
            std::vector<double> x = d.channel(i);
            // Samples 2048..39999, clear of the stream's start and its padded end.
            x.assign(x.begin() + 2048, x.begin() + 40000);
            EXPECT_NEAR(toneFrequency(x, 48000), freqs[i], freqs[i] * 0.01) << k.layout << " channel " << i;
        }
    }
}

TEST(AftenEncode, CountZeroGivesTheTailFrameOnlyWhenTheEndIsStillHeld) {
    // Counts handed to aften_encode_frame, and whether each call gives a frame.
    struct Case {
        std::vector<int> counts;
        std::vector<bool> frame;
    } cases[] = {
        {{0, 0}, {true, false}},                          // only the initial samples
        {{1536, 1280, 0, 0}, {true, true, false, false}},  // the end fits in the last frame
        {{1536, 1281, 0, 0}, {true, true, true, false}},   // 1 frame of it spills over
        {{1536, 1536, 0, 0}, {true, true, true, false}},
        {{100, 0}, {true, false}},
    };
    for (const Case& k : cases) {
        Encoder e(2, 0, 2);
        // Constant 0.25 input; only the counts change from case to case.
        std::vector<float> initial(2 * A52_INITIAL_SAMPLES, 0.25f), block(2 * A52_SAMPLES_PER_FRAME, 0.25f);
        e.context.initial_samples = initial.data();
        ASSERT_EQ(aften_encode_init(&e.context), 0);
        uint8_t frame[A52_MAX_CODED_FRAME_SIZE];
        // Counts add up with the 256 initial frames: 256 + 1536 + 1280 = 3072 is two frames
        // exactly, so the next zero call gives nothing; at 1281 one frame spills into a third.
        for (size_t i = 0; i < k.counts.size(); ++i) {
            const int fs = aften_encode_frame(&e.context, frame, block.data(), k.counts[i]);
            EXPECT_EQ(fs > 0, k.frame[i]) << "call " << i;
            EXPECT_GE(fs, 0);
        }
        // Once a zero count has ended the stream, more input is refused with -1.
        EXPECT_EQ(aften_encode_frame(&e.context, frame, block.data(), 1536), -1) << "input after the end";
    }
}

TEST(AftenEncode, InitialSamplesLeaveTheSignalWhereItWas) {
    // Noise through 2/0: the decoded stream lines up with the input at lag 0,
    // its first 256 frames included.
    const int64_t frames = 256 + 6 * 1536;
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    uint32_t seed = 12345;
    for (float& v : samples) {
        // 32-bit linear congruential step; as a signed value divided by 2^32 it gives noise in
        // [-0.5, 0.5).
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(seed) / 4294967296.0);
    }
    Encoder e(2, 0, 2, 48000, 640);
    TempDir dir;
    writeFile(dir.file("noise.ac3"), encodeAll(e, samples));
    const Decoded d = decodeAudio(dir.file("noise.ac3"));
    // 256 + 9216 = 9472 frames round up to 7 frames of 1536.
    ASSERT_EQ(d.frames(), 7 * 1536);  // the last block's end needs one more frame
    const std::vector<double> left = d.channel(0);
    int bestLag = 9999;
    double best = -1;
    // Cross-correlates the left input channel with the decoded left channel over lags of ±600,
    // skipping 1024 frames at each end.
    for (int lag = -600; lag <= 600; ++lag) {
        double sum = 0;
        for (int64_t j = 1024; j < frames - 1024; ++j) sum += samples[static_cast<size_t>(j) * 2] * left[j + lag];
        if (sum > best) best = sum, bestLag = lag;
    }
    EXPECT_EQ(bestLag, 0);
    // The initial samples come out in front of the first block (windowed by
    // the first transform), not as the encoder's own silence.
    std::vector<double> inputHead, outputHead(left.begin() + 128, left.begin() + 256);
    for (int j = 128; j < 256; ++j) inputHead.push_back(samples[static_cast<size_t>(j) * 2]);
    EXPECT_GT(rms(outputHead), 0.3 * rms(inputHead));
}

TEST(AftenEncode, StatusFollowsTheBitRate) {
    // A rich signal gets more bandwidth and a higher SNR offset at 640 than at 96 kbit/s.
    const std::vector<float> tones = toneSamples(48000, {440, 3000, 9000, 15000}, 256 + 4 * 1536);
    std::vector<float> stereo;
    // The four tones are averaged into one signal and used as both channels.
    for (size_t j = 0; j < tones.size() / 4; ++j) {
        const float v = (tones[j * 4] + tones[j * 4 + 1] + tones[j * 4 + 2] + tones[j * 4 + 3]) / 4;
        stereo.push_back(v);
        stereo.push_back(v);
    }
    AftenStatus low{}, high{};
    for (int kbps : {96, 640}) {
        Encoder e(2, 0, 2, 48000, kbps);
        // The first 256 frames are the initial samples, and the frame call takes the next 1536.
        e.context.initial_samples = stereo.data();
        ASSERT_EQ(aften_encode_init(&e.context), 0);
        uint8_t frame[A52_MAX_CODED_FRAME_SIZE];
        ASSERT_GT(aften_encode_frame(&e.context, frame, stereo.data() + 2 * A52_INITIAL_SAMPLES, 1536), 0);
        (kbps == 96 ? low : high) = e.context.status;
    }
    EXPECT_EQ(low.bit_rate, 96);
    EXPECT_EQ(high.bit_rate, 640);
    EXPECT_GT(high.quality, low.quality);
    EXPECT_GT(high.bwcode, low.bwcode);
    // bwcode stays within 0..60 at both rates.
    EXPECT_LE(high.bwcode, 60);
    EXPECT_GE(low.bwcode, 0);
}
