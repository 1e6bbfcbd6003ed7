// The transcode chain end to end through the driver, checked with FFmpeg's
// decoders and ffprobe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"
#include "support/ToneWav.h"

namespace {

// 5.1(side) with its own tone on each channel (FL FR FC LFE SL SR), so that
// a channel in the wrong place shows.
const double surroundTones[6] = {500, 700, 900, 60, 1100, 1300};

// A 16-bit WAV with one 48000 Hz sine per channel, merged in order; `after`
// is appended to the merging filter.
bool makeMergedTones(const std::string& path, const std::vector<double>& tones, int seconds, const std::string& after) {
    std::vector<std::string> args;
    std::string graph;
    // Each tone becomes its own lavfi sine input and its label joins the graph, so tones {500,
    // 700} give "[0:a][1:a]amerge=inputs=2" followed by `after`. The frequency is cut to a whole
    // number by the int cast, and every input lasts `seconds`.
    for (size_t c = 0; c < tones.size(); ++c) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(static_cast<int>(tones[c])) +
                                     ":sample_rate=48000:duration=" + std::to_string(seconds)});
        graph += "[" + std::to_string(c) + ":a]";
    }
    graph += "amerge=inputs=" + std::to_string(tones.size()) + after;
    args.insert(args.end(), {"-filter_complex", graph, "-c:a", "pcm_s16le", path});
    return ffmpegMake(args);
}

// The aformat step gives the six merged channels the 5.1(side) layout, so channel c carries
// surroundTones[c] in the order FL FR FC LFE SL SR.
bool makeSurround(const std::string& path, int seconds) {
    return makeMergedTones(path, std::vector<double>(surroundTones, surroundTones + 6), seconds,
                           ",aformat=channel_layouts=5.1(side)");
}

// The middle of a channel, away from the coders' priming and padding.
std::vector<double> middle(const std::vector<double>& x) {
    // A tenth is dropped from each end, keeping the middle 80%: 480000 samples give cut 48000 and
    // keep 384000. Fewer than ten samples give cut 0 and keep them all.
    const size_t cut = x.size() / 10;
    return std::vector<double>(x.begin() + cut, x.end() - cut);
}

class Transcode : public ::testing::Test {
protected:
    // Builds the four shared inputs once for the whole suite: 10 s of 5.1(side) tones, stereo FLAC
    // whose right channel is -0.5 times the left, 3 s of 24-bit mono at 44100 Hz, and 3 s of
    // 24-bit FLAC at 96000 Hz and volume 0.3. Each test reads these and must not change them.
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        ASSERT_TRUE(makeSurround(input("s51.wav"), 10));
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-af",
                                "pan=stereo|c0=c0|c1=-0.5*c0", "-c:a", "flac", input("stereo.flac")}));
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=3", "-c:a",
                                "pcm_s24le", input("mono44.wav")}));
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=96000:duration=3", "-af",
                                "volume=0.3", "-c:a", "flac", "-sample_fmt", "s32", "-bits_per_raw_sample", "24",
                                input("deep.flac")}));
    }
    // Drops the shared directory after the last test of the suite.
    static void TearDownTestSuite() { dir.reset(); }
    // Only valid between SetUpTestSuite and TearDownTestSuite, since `dir` is null outside them.
    static std::string input(const std::string& name) { return dir->file(name); }

    // Output directory of the current test; the fixture is built anew per test, so outputs never
    // carry over between tests.
    TempDir out;
    static std::unique_ptr<TempDir> dir;
};

std::unique_ptr<TempDir> Transcode::dir;

// The ASSERTs leave only this helper, not the calling test. Channel and frame counts are checked
// first so that a length mismatch is reported as such rather than as a plain sample difference.
void expectSameSamples(const Decoded& a, const Decoded& b) {
    ASSERT_EQ(a.channels, b.channels);
    ASSERT_EQ(a.frames(), b.frames());
    EXPECT_TRUE(a.samples == b.samples);
}

// Every lossless pairing of input and output type, including bit depth and rate kept as in the
// source, must decode to exactly the source's samples.
TEST_F(Transcode, LosslessOutputsKeepEverySample) {
    struct Case {
        const char* in;
        const char* type;
        const char* out;
    } cases[] = {
        {"s51.wav", "3", "a.wav"},
        {"stereo.flac", "4", "b.flac"},
        {"stereo.flac", "3", "c.wav"},
        {"s51.wav", "4", "d.flac"},
        {"mono44.wav", "3", "e.wav"},
        {"mono44.wav", "4", "f.flac"},
        {"deep.flac", "4", "g.flac"},
        {"deep.flac", "3", "h.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
        // No options beyond the type, so the source's rate, layout and bit depth must carry
        // through.
        const TranscodeRun run = transcode({"--type", c.type}, input(c.in), out.file(c.out));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded source = decodeAudio(input(c.in));
        expectSameSamples(decodeAudio(out.file(c.out)), source);
        // FLAC's closing stream info carries the exact length.
        if (std::string(c.type) == "4") {
            // For FLAC outputs, the stream's duration_ts is printed as a bare number.
            const CommandResult probe = runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                                                    "default=nw=1:nk=1", out.file(c.out)});
            // atoll yields 0 on output it cannot parse, so a failed probe shows as a mismatch
            // against the source's frame count.
            EXPECT_EQ(std::atoll(probe.output.c_str()), source.frames());
        }
    }
}

// The per-channel files of a 5.1(side) output, in channel order.
std::vector<std::string> channelFiles(const TempDir& dir, const std::string& base) {
    std::vector<std::string> files;
    // The order matches surroundTones and the 5.1(side) channel order. The names come from the
    // base without its extension, so "w.wavs" yields "w_FL.wav" to "w_SR.wav".
    for (const char* name : {"FL", "FR", "FC", "LFE", "SL", "SR"}) files.push_back(dir.file(base + "_" + name + ".wav"));
    return files;
}

TEST_F(Transcode, PerChannelWavHoldsEachChannel) {
    struct Case {
        const char* bits;
        const char* rate;
    } cases[] = {{"16", "48000"}, {"24", "48000"}, {"16", "44100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bits) + " bits at " + c.rate);
        // Type "0" is the per-channel output, written under the name w.wavs.
        ASSERT_EQ(transcode({"--type", "0", "--bits", c.bits, "--rate", c.rate}, input("s51.wav"), out.file("w.wavs"))
                      .exitCode,
                  0);
        // The same conversion into one file is the reference: the split
        // must neither lose nor move a sample.
        ASSERT_EQ(transcode({"--type", "3", "--bits", c.bits, "--rate", c.rate}, input("s51.wav"), out.file("w.wav"))
                      .exitCode,
                  0);
        const Decoded whole = decodeAudio(out.file("w.wav"));
        const std::vector<std::string> files = channelFiles(out, "w");
        for (int ch = 0; ch < 6; ++ch) {
            const Decoded one = decodeAudio(files[ch]);
            ASSERT_EQ(one.channels, 1) << files[ch];
            ASSERT_EQ(one.frames(), whole.frames()) << files[ch];
            bool same = true;
            // whole.samples is interleaved six to a frame: frame 10 of channel 2 sits at index 10
            // * 6 + 2 = 62. The loop stops at the first mismatch.
            for (int64_t n = 0; n < one.frames() && same; ++n) same = one.samples[n] == whole.samples[n * 6 + ch];
            EXPECT_TRUE(same) << files[ch];
        }
    }
}


// Each output type from the 5.1(side) source must keep six channels with the expected codec, and
// no tone may move to another channel.
TEST_F(Transcode, EachOutputTypeFromSurround) {
    struct Case {
        const char* type;
        const char* out;
        const char* codec;
    } cases[] = {
        {"1", "s.ac3", "ac3"}, {"6", "s.aac", "aac"}, {"4", "s.flac", "flac"},
        {"3", "s.wav", "pcm_s16le"}, {"2", "s.dts", "dts"},
    };
    const Decoded source = decodeAudio(input("s51.wav"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const TranscodeRun run = transcode({"--type", c.type}, input("s51.wav"), out.file(c.out));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const CommandResult probe = runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels",
                                                "-of", "default=nw=1:nk=1", out.file(c.out)});
        // With nw=1:nk=1, ffprobe prints the codec name and the channel count as two bare lines.
        EXPECT_EQ(probe.output, std::string(c.codec) + "\n6\n");
        const Decoded d = decodeAudio(out.file(c.out));
        // Nothing lost at the end: at least every input frame comes back
        // (the lossy coders add their priming and padding).
        EXPECT_GE(d.frames(), source.frames());
        // Every channel carries its own tone.
        for (int ch = 0; ch < 6; ++ch)
            EXPECT_LT(residualDb(middle(d.channel(ch)), 48000, surroundTones[ch]), -20) << "channel " << ch;
    }
}

// The DTS output, decoded, must match the source after a shift of 512 samples.
TEST_F(Transcode, DtsDecodesToTheSourceDelayedBy512) {
    ASSERT_EQ(transcode({"--type", "2", "--bitrate", "1509000"}, input("s51.wav"), out.file("x.dts")).exitCode, 0);
    const Decoded d = decodeAudio(out.file("x.dts"));
    const Decoded source = decodeAudio(input("s51.wav"));
    ASSERT_EQ(d.channels, 6);
    // Only FL (500 Hz) and FC (900 Hz) are compared.
    for (int ch : {0, 2}) {
        std::vector<double> a = source.channel(ch), b = d.channel(ch);
        // FFmpeg's parser takes the closing frame together with the one
        // before it and decodes only the first, so its last 512 samples
        // are not compared.
        ASSERT_GE(b.size(), a.size());
        double noise = 0, signal = 0;
        // Output sample n + 512 is matched with source sample n. The loop stops at whichever of
        // the two runs out first, so the 512-sample shift never reads past either vector.
        for (size_t n = 0; n + 512 < b.size() && n < a.size(); ++n) {
            noise += (b[n + 512] - a[n]) * (b[n + 512] - a[n]);
            signal += a[n] * a[n];
        }
        // The noise-to-signal ratio over the compared span must be below -30 dB.
        EXPECT_LT(10 * std::log10(noise / signal), -30) << "channel " << ch;
    }
}

TEST_F(Transcode, DtsFramesAndClosingFrame) {
    struct Case {
        const char* name;
        int samples;
        const char* stretch;
        // A frame holds 512 samples. So 1000 samples take two data frames plus the closing one,
        // giving 3; 1024 samples fill exactly two, also 3; and an empty input gives only the
        // closing frame. With stretch 0.5 the 1000 samples grow to 2000, which take four data
        // frames, giving 5.
        int frames;  // data frames plus the closing frame
        bool exact;  // SoundTouch's flush may add a little silence
    } cases[] = {
        {"partial.wav", 1000, nullptr, 3, true},
        {"boundary.wav", 1024, nullptr, 3, true},
        {"empty.wav", 0, nullptr, 1, true},
        {"stretched.wav", 1000, "0.5", 5, false},
        {"emptystretched.wav", 0, "0.5", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = out.file(c.name);
        // The sine has no duration, so atrim alone sets the length; end_sample=0 yields a WAV with
        // no samples.
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000", "-af",
                                "atrim=end_sample=" + std::to_string(c.samples), "-c:a", "pcm_s16le", in}));
        std::vector<std::string> options = {"--type", "2", "--bitrate", "768000"};
        if (c.stretch) options.insert(options.end(), {"--stretch", c.stretch});
        const TranscodeRun run = transcode(options, in, out.file("o.dts"));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::vector<uint8_t> bytes = readFile(out.file("o.dts"));
        // 768000 bit/s at 48000 Hz: 1024 bytes per frame of 512 samples.
        ASSERT_EQ(bytes.size() % 1024, 0u);
        // Unstretched runs must give exactly that many frames. Stretched runs may give more, but
        // always whole frames.
        if (c.exact) ASSERT_EQ(bytes.size(), 1024u * c.frames);
        ASSERT_GE(bytes.size(), 1024u * c.frames);
        for (size_t f = 0; f < bytes.size() / 1024; ++f) {
            const uint8_t* p = bytes.data() + 1024 * f;
            // Every frame, the closing one included, must begin with the same four sync bytes.
            EXPECT_TRUE(p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01) << "frame " << f;
        }
    }
}

TEST_F(Transcode, VolumeHalvesTheSamples) {
    // -6.02 dB is a gain of 10^(-6.02/20), which is about 0.5, so each channel's RMS must halve to
    // within 0.002.
    ASSERT_EQ(transcode({"--volume", "-6.02"}, input("stereo.flac"), out.file("v.wav")).exitCode, 0);
    const Decoded d = decodeAudio(out.file("v.wav")), source = decodeAudio(input("stereo.flac"));
    ASSERT_EQ(d.frames(), source.frames());
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(rms(d.channel(ch)) / rms(source.channel(ch)), 0.5, 0.002);
}

TEST_F(Transcode, DelayAddsOrCutsExactly) {
    const Decoded source = decodeAudio(input("stereo.flac"));
    struct Case {
        const char* delay;
        int64_t shift;  // frames of silence added (negative: frames cut)
    } cases[] = {{"500", 24000}, {"-500", -24000}, {"-1", -48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        ASSERT_EQ(transcode({"--delay", c.delay}, input("stereo.flac"), out.file("d.wav")).exitCode, 0);
        const Decoded d = decodeAudio(out.file("d.wav"));
        ASSERT_EQ(d.frames(), source.frames() + c.shift);
        const size_t channels = 2;
        // Frame counts become interleaved sample counts: a shift of 24000 frames on two channels
        // is 48000 samples.
        const size_t silent = c.shift > 0 ? static_cast<size_t>(c.shift) * channels : 0;
        const size_t skipped = c.shift < 0 ? static_cast<size_t>(-c.shift) * channels : 0;
        // Every added sample must be exactly zero; the ASSERT stops at the first that is not.
        for (size_t i = 0; i < silent; ++i) ASSERT_EQ(d.samples[i], 0) << i;
        // The checked frame count makes both ranges the same length, so the rest must equal the
        // source from the first uncut sample on.
        EXPECT_TRUE(std::equal(d.samples.begin() + silent, d.samples.end(), source.samples.begin() + skipped));
    }
}

TEST_F(Transcode, StretchChangesLengthAndPitchOfEveryChannel) {
    struct Case {
        int channels;
        uint32_t mask;  // 0: a plain header, FFmpeg's default layout
        const char* stretch;
        double factor;
    } cases[] = {
        {6, 0x60F, "24000/23976", 23976.0 / 24000.0},  // 5.1(side)
        {16, 0, "25/24", 24.0 / 25.0},
        {17, 0x1FFFF, "1.5", 1.5},  // every speaker up to TBC
        {24, 0, "24000/23976", 23976.0 / 24000.0},
    };
    // Four seconds at 48000 Hz, 192000 frames per channel.
    const int64_t frames = 4 * 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        std::vector<double> tones;
        // Distinct tones 300, 350, 400 Hz and so on, up to 1450 Hz for 24 channels, so each
        // channel can be told apart after stretching.
        for (int ch = 0; ch < c.channels; ++ch) tones.push_back(300 + 50 * ch);
        writeToneWav(out.file("in.wav"), 48000, tones, frames, c.mask);
        const TranscodeRun run = transcode({"--stretch", c.stretch}, out.file("in.wav"), out.file("st.wav"));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded d = decodeAudio(out.file("st.wav"));
        ASSERT_EQ(d.channels, c.channels);
        // The length is divided by the factor: 192000 * 24000 / 23976 is 192192.19, rounded to
        // 192192. For 25/24 it is 200000, and for 1.5 it is 128000.
        EXPECT_EQ(d.frames(), std::llround(frames / c.factor));
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(toneFrequency(middle(d.channel(ch)), 48000), tones[ch] * c.factor, 0.05) << "channel " << ch;
    }
}

// Counts with no speaker layout: a WAV without a channel mask keeps them as
// they are in WAV and per-channel WAV; the other types cannot hold them and
// refuse naming the count, as does a mix to another layout.
TEST_F(Transcode, ChannelCountsWithoutASpeakerLayout) {
    for (const int channels : {9, 11}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::vector<double> tones;
        for (int ch = 0; ch < channels; ++ch) tones.push_back(300 + 50 * ch);
        const std::string in = out.file("unordered.wav");
        // Mask 0 writes the plain header with no channel mask, and 48000 frames make one second.
        writeToneWav(in, 48000, tones, 48000, 0);
        const Decoded source = decodeAudio(in);
        ASSERT_EQ(source.channels, channels);

        const TranscodeRun wav = transcode({"--type", "3", "--bits", "16"}, in, out.file("u.wav"));
        ASSERT_EQ(wav.exitCode, 0) << wav.errors;
        // A 16-bit WAV from a 16-bit source must keep every sample unchanged.
        EXPECT_TRUE(decodeAudio(out.file("u.wav")).samples == source.samples);

        const TranscodeRun wavs = transcode({"--type", "0", "--bits", "16"}, in, out.file("u.wavs"));
        ASSERT_EQ(wavs.exitCode, 0) << wavs.errors;
        for (int ch = 0; ch < channels; ++ch) {
            // Without a layout the per-channel files are numbered from 1, as u_CH1.wav and on.
            const std::string file = out.file("u_CH" + std::to_string(ch + 1) + ".wav");
            const Decoded one = decodeAudio(file);
            ASSERT_EQ(one.frames(), source.frames()) << file;
            bool same = true;
            for (int64_t n = 0; n < one.frames() && same; ++n) same = one.samples[n] == source.samples[n * channels + ch];
            EXPECT_TRUE(same) << file;
        }

        // Shared start of each refusal message, naming the channel count.
        const std::string what = std::to_string(channels) + " channels with no speaker layout cannot be ";
        struct Refusal {
            std::string in;
            std::vector<std::string> options;
            const char* file;
            std::string message;
        };
        const Refusal refused[] = {
            {in, {"--type", "4"}, "u.flac", what + "written as FLAC"},
            {in, {"--type", "1"}, "u.ac3", what + "written as AC3"},
            {in, {"--type", "3", "--layout", "octagonal"}, "mixed.wav", what + "mixed to octagonal"},
            // Nor is a stream with speakers mixed to such a count.
            {input("s51.wav"), {"--type", "3", "--layout", std::to_string(channels) + " channels"}, "up.wav",
             "5.1(side) cannot be mixed to " + std::to_string(channels) + " channels with no speaker layout"},
        };
        for (const auto& r : refused) {
            // A refusal must fail the run, name the reason, and leave no output file behind.
            const TranscodeRun run = transcode(r.options, r.in, out.file(r.file));
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.errors.find(r.message), std::string::npos) << run.errors;
            EXPECT_FALSE(pathExists(out.file(r.file)));
        }
    }
}

// Volume and delay do not depend on the layout, and the stretch works per
// channel: a count with no speaker layout takes them as any other.
TEST_F(Transcode, ACountWithoutASpeakerLayoutTakesVolumeDelayAndStretch) {
    const int64_t frames = 48000;
    for (const int channels : {9, 11, 15, 20}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::vector<double> tones;
        for (int ch = 0; ch < channels; ++ch) tones.push_back(300 + 50 * ch);
        const std::string in = out.file("unordered.wav"), result = out.file("result.wav");
        writeToneWav(in, 48000, tones, frames, 0);
        const Decoded source = decodeAudio(in);
        ASSERT_EQ(source.channels, channels);

        // The gain as FFmpeg's volume filter gives it.
        ASSERT_TRUE(ffmpegMake({"-i", in, "-af", "volume=3dB:precision=float", "-c:a", "pcm_s16le",
                                out.file("louder.wav")}));
        TranscodeRun run = transcode({"--type", "3", "--bits", "16", "--volume", "3"}, in, result);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        expectSameSamples(decodeAudio(result), decodeAudio(out.file("louder.wav")));

        // Half a second of silence before every channel, or cut from it.
        for (const int64_t shift : {24000, -24000}) {
            SCOPED_TRACE("delay of " + std::to_string(shift) + " frames");
            // 500 ms at 48000 Hz is the 24000 frames of `shift`.
            run = transcode({"--type", "3", "--bits", "16", "--delay", shift > 0 ? "500" : "-500"}, in, result);
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            const Decoded d = decodeAudio(result);
            ASSERT_EQ(d.channels, channels);
            ASSERT_EQ(d.frames(), frames + shift);
            // The product is taken in int64_t before the cast, so 24000 * 20 channels is 480000
            // samples.
            const size_t silent = shift > 0 ? static_cast<size_t>(shift * channels) : 0;
            const size_t skipped = shift < 0 ? static_cast<size_t>(-shift * channels) : 0;
            EXPECT_TRUE(std::all_of(d.samples.begin(), d.samples.begin() + long(silent), [](int32_t v) { return v == 0; }));
            EXPECT_TRUE(std::equal(d.samples.begin() + long(silent), d.samples.end(), source.samples.begin() + long(skipped)));
        }

        run = transcode({"--type", "3", "--bits", "16", "--stretch", "25/24"}, in, result);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded d = decodeAudio(result);
        ASSERT_EQ(d.channels, channels);
        // 48000 * 25 / 24 is exactly 50000 frames. The tones scale by 24/25, so 300 Hz must come
        // out at 288 Hz.
        EXPECT_EQ(d.frames(), frames * 25 / 24);
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_NEAR(toneFrequency(middle(d.channel(ch)), 48000), tones[ch] * 24 / 25, 0.05) << "channel " << ch;
    }
}

TEST_F(Transcode, ResampleKeepsATone) {
    // 3 s at 44100 Hz resampled to 48000 Hz must give exactly 144000 frames, with the 1000 Hz tone
    // clean to -70 dB.
    ASSERT_EQ(transcode({"--rate", "48000"}, input("mono44.wav"), out.file("r.wav")).exitCode, 0);
    const Decoded d = decodeAudio(out.file("r.wav"));
    EXPECT_EQ(d.sampleRate, 48000);
    EXPECT_EQ(d.frames(), 3 * 48000);
    EXPECT_LT(residualDb(middle(d.channel(0)), 48000, 1000), -70);
}

TEST_F(Transcode, DownmixPutsEachChannelWhereItBelongs) {
    ASSERT_EQ(transcode({"--layout", "stereo"}, input("s51.wav"), out.file("dm.wav")).exitCode, 0);
    const Decoded d = decodeAudio(out.file("dm.wav"));
    ASSERT_EQ(d.channels, 2);
    const std::vector<double> left = middle(d.channel(0)), right = middle(d.channel(1));
    // Amplitude of each source tone in each output channel.
    auto level = [](const std::vector<double>& x, double f) { return toneAmplitude(x, 48000, f); };
    struct Case {
        int channel;
        bool inLeft, inRight;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {4, true, false}, {5, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        const double f = surroundTones[c.channel];
        // The tones have an amplitude of 1/8; the downmix scales them by at
        // most a few times, leaking nothing into the other side.
        EXPECT_EQ(level(left, f) > 0.01, c.inLeft) << level(left, f);
        EXPECT_EQ(level(right, f) > 0.01, c.inRight) << level(right, f);
        // A level between 1e-4 and 0.01 fails both ways: each tone must be either clearly present
        // or clearly absent.
        EXPECT_TRUE(level(left, f) > 0.01 || level(left, f) < 1e-4) << level(left, f);
        EXPECT_TRUE(level(right, f) > 0.01 || level(right, f) < 1e-4) << level(right, f);
    }
}

// A device has no extension to choose a muxer by: the type fixes the
// format. The per-channel files are made beside the name, and beside a
// device or FIFO is no place for them.
TEST_F(Transcode, ADeviceTakesEveryTypeButThePerChannelOne) {
    // Every type but the per-channel "0" is sent to /dev/null and must succeed.
    for (const char* type : {"1", "2", "3", "4", "6"}) {
        SCOPED_TRACE(std::string("type ") + type);
        const TranscodeRun run = transcode({"--type", type}, input("mono44.wav"), "/dev/null");
        EXPECT_EQ(run.exitCode, 0) << run.errors;
    }
    // A FIFO and a symlink to /dev/null in the test's directory, where per-channel files could
    // otherwise be written.
    ASSERT_EQ(mkfifo(out.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", out.file("null").c_str()), 0);
    for (const char* name : {"pipe", "null"}) {
        SCOPED_TRACE(name);
        const TranscodeRun run = transcode({"--type", "0"}, input("mono44.wav"), out.file(name));
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.errors.find(out.file(name) + " is a device, FIFO or descriptor"), std::string::npos) << run.errors;
    }
    // The refused runs must leave only the FIFO and the symlink in the directory, with no
    // per-channel files beside them.
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"null", "pipe"}));
}

TEST_F(Transcode, CopyTypesMatchFfmpegCopy) {
    const std::string ac3 = out.file("in.ac3"), dts = out.file("in.dts");
    // AC3 at 448 kbit/s from the surround source, and DTS from the stereo source. The DCA encoder
    // needs "-strict -2" in FFmpeg.
    ASSERT_TRUE(ffmpegMake({"-i", input("s51.wav"), "-c:a", "ac3", "-b:a", "448k", ac3}));
    ASSERT_TRUE(ffmpegMake({"-i", input("stereo.flac"), "-c:a", "dca", "-strict", "-2", dts}));
    struct Case {
        std::string in;
        const char* type;
        const char* format;
    } cases[] = {{ac3, "5", "ac3"}, {dts, "5", "dts"}, {dts, "7", "dts"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " type " + c.type);
        // Types "5" and "7" must produce a stream byte-identical to FFmpeg's stream copy into the
        // raw ac3 or dts format.
        ASSERT_EQ(transcode({"--type", c.type}, c.in, out.file("copy.raw")).exitCode, 0);
        ASSERT_TRUE(ffmpegMake({"-i", c.in, "-c", "copy", "-f", c.format, out.file("ffmpeg.raw")}));
        EXPECT_TRUE(readFile(out.file("copy.raw")) == readFile(out.file("ffmpeg.raw")));
    }
}

TEST_F(Transcode, FailuresEndTheRunAsFailed) {
    const std::string seven = out.file("71.wav");
    // Eight channels, each a copy of one sine, in the 7.1 layout.
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-af",
                            "pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0", "-c:a", "pcm_s16le", seven}));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string in, out, message;
    } cases[] = {
        {"unopenable output", {"--type", "3"}, input("stereo.flac"), out.file("missing/dir/x.wav"), ""},
        {"DTS layout", {"--type", "2"}, seven, out.file("x.dts"), "Unsupported channel layout!"},
        {"DTS rate", {"--type", "2", "--rate", "96000"}, input("stereo.flac"), out.file("y.dts"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscodeRun run = transcode(c.options, c.in, c.out);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.errors.find("The transcode failed"), std::string::npos) << run.errors;
        // The errors must never contain "runtime error".
        EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
        if (!c.message.empty()) EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
}

TEST_F(Transcode, StartCutBeyondThirtySixMinutes) {
    // 36 minutes is past what a 32-bit count of microseconds holds.
    const std::string longer = out.file("long.wav");
    // 2170 s at 8000 Hz is 17360000 frames.
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=100:sample_rate=8000:duration=2170", "-c:a",
                            "pcm_s16le", longer}));
    // -2160000 ms cuts 2160 s, past the 2147.48 s that a signed 32-bit count of microseconds
    // reaches. The remaining 10 s are 80000 frames.
    ASSERT_EQ(transcode({"--delay", "-2160000"}, longer, out.file("cut.wav")).exitCode, 0);
    EXPECT_EQ(decodeAudio(out.file("cut.wav")).frames(), 10 * 8000);
}

}  // namespace
