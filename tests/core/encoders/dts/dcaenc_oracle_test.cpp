// FFmpeg's dca decoder, fed one frame per packet, as the independent judge of the encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "encoders/dts/dcaenc.h"
#include "support/DtsTestKit.h"

namespace {

// Short aliases for the flag bits, OR-ed together in the cases.
const int BE = DcaFlagBigEndian, LFE = DcaFlagLfe, IEC = DcaFlagIecWrap, W14 = DcaFlagWords14;

// Encodes and decodes; IEC bursts are cut back to their frames first.
DecodedAudio roundTrip(const Planar& signal, int rate, int amode, int bitRate, int flags) {
    const EncodedStream s = encodeSignal(signal, rate, amode, bitRate, flags);
    // An encode that produced no frames yields a default-constructed result.
    if (s.frames == 0) return DecodedAudio();
    // Without IEC the bytes are already back-to-back frames of frameBytes each.
    if (!(flags & IEC)) return decodeDca(s.bytes, s.frameBytes);
    dcaenc enc;
    // A second context is created only to read frameBits, the length of the frame inside each
    // burst, and is released right away.
    DcaencContext* c = enc.create(rate, amode, bitRate, flags);
    // In 14-bit packing 16 stored bits carry 14 data bits, so each byte carries 7; for example
    // 7168 bits take 1024 bytes.
    const int frameBytes = (flags & W14) ? c->frameBits / 7 : c->frameBits / 8;
    enc.destroy(c, nullptr);
    std::vector<uint8_t> frames;
    // The frame follows the 8-byte preamble of each 2048-byte burst, and the padding after it is
    // dropped.
    for (size_t pos = 0; pos < s.bytes.size(); pos += 2048)
        frames.insert(frames.end(), s.bytes.begin() + pos + 8, s.bytes.begin() + pos + 8 + frameBytes);
    return decodeDca(frames, frameBytes);
}

// decodedIndex[ch] is the decoder channel that must hold source channel ch; 512 is the expected
// encoder delay.
double worstSnr(const Planar& source, const DecodedAudio& d, const std::vector<int>& decodedIndex) {
    double worst = 1e9;
    for (size_t ch = 0; ch < source.size(); ++ch)
        worst = std::min(worst, compareChannel(source[ch], d.samples[decodedIndex[ch]], 512).snrDb);
    return worst;
}

TEST(DcaencOracle, ToneComesBackDelayedBy512WithUnityGain) {
    struct Case {
        int rate, amode, channels, bitRate, flags;
    } cases[] = {
        {48000, 2, 2, 1509000, BE},
        {44100, 2, 2, 1536000, BE},
        {48000, 0, 1, 768000, BE},
        {44100, 0, 1, 256000, BE},
        {48000, 2, 2, 768000, BE | DcaFlagPerfectQmf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz AMODE " << c.amode << " " << c.bitRate << " flags " << c.flags);
        // Half a second of audio at each case's rate.
        const int length = c.rate / 2;
        const Planar tone = toneSignal(c.channels, length, 997, c.rate, 0.5);
        const DecodedAudio d = roundTrip(tone, c.rate, c.amode, c.bitRate, c.flags);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.sampleRate, c.rate);
        ASSERT_EQ(int(d.samples.size()), c.channels);
        // The output has one block per frame, closing frame included: 24000 samples give (24511 /
        // 512 + 1) × 512 = 24576.
        EXPECT_EQ(int(d.samples[0].size()), ((length + 511) / 512 + 1) * 512);
        for (int ch = 0; ch < c.channels; ++ch) {
            const Comparison at = compareChannel(tone[ch], d.samples[ch], 512);
            EXPECT_GE(at.snrDb, 60.0) << "channel " << ch;
            EXPECT_NEAR(at.gain, 1.0, 0.001) << "channel " << ch;
            // A one-sample misalignment must ruin the SNR, which shows the delay is exactly 512.
            EXPECT_LT(compareChannel(tone[ch], d.samples[ch], 511).snrDb, 30.0);
            EXPECT_LT(compareChannel(tone[ch], d.samples[ch], 513).snrDb, 30.0);
        }
    }
}

TEST(DcaencOracle, FiveOneNoiseQualityRisesWithTheBitRate) {
    // Encoder order C L R SL SR LFE; FFmpeg's 5.1 order is FL FR FC LFE SL SR.
    const Planar noise = bandLimitedNoise(5, 48000 / 2, 0.3, 21);
    Planar input = noise;
    // The sixth, LFE, channel carries a 50 Hz tone instead of noise.
    input.push_back(toneSignal(1, 48000 / 2, 50, 48000, 0.3)[0]);
    // This maps C L R SL SR to FC, FL, FR, SL, SR at decoder positions 2, 0, 1, 4, 5.
    const std::vector<int> decodedIndex = {2, 0, 1, 4, 5};
    const struct {
        int bitRate;
        double minimumSnr;
    } rates[] = {{768000, 12}, {1024000, 12}, {1509000, 40}, {1536000, 40}};
    double previous = -1e9;
    for (const auto& r : rates) {
        const DecodedAudio d = roundTrip(input, 48000, 9, r.bitRate, BE | LFE);
        ASSERT_TRUE(d.ok) << d.error;
        ASSERT_EQ(d.samples.size(), 6u);
        const Planar fullband(input.begin(), input.begin() + 5);
        const double snr = worstSnr(fullband, d, decodedIndex);
        EXPECT_GE(snr, r.minimumSnr) << r.bitRate;
        // The worst SNR must not fall as the bit rate rises through the list.
        EXPECT_GE(snr, previous) << r.bitRate;
        previous = snr;
        std::printf("%d bit/s: worst SNR %.1f dB\n", r.bitRate, snr);
        if (r.minimumSnr < 40) continue;  // coarse quantization pulls the gain a little below 1
        for (int ch = 0; ch < 5; ++ch)
            EXPECT_NEAR(compareChannel(input[ch], d.samples[decodedIndex[ch]], 512).gain, 1.0, 0.001) << r.bitRate << " " << ch;
    }
}

// Each input channel carries its own frequency and must come back in the channel of its name.
TEST(DcaencOracle, EveryLayoutDecodesIntoTheNamedChannels) {
    struct Case {
        int amode, flags;
        std::vector<std::string> names;  // of the encoder's channels, in encoder order
    } cases[] = {
        {0, 0, {"FC"}},
        {2, 0, {"FL", "FR"}},
        {2, LFE, {"FL", "FR", "LFE"}},
        {8, 0, {"FL", "FR", "SL", "SR"}},
        {9, 0, {"FC", "FL", "FR", "SL", "SR"}},
        {9, LFE, {"FC", "FL", "FR", "SL", "SR", "LFE"}},
    };
    // Each encoder slot gets its own frequency; LFE gets 60 Hz whichever slot it is in.
    const double frequencies[] = {1000, 2300, 3700, 5100, 6900, 60};
    for (const Case& c : cases) {
        const int n = int(c.names.size());
        Planar input(n);
        for (int ch = 0; ch < n; ++ch) {
            const double f = c.names[ch] == "LFE" ? 60 : frequencies[ch];
            input[ch] = toneSignal(1, 24000, f, 48000, 0.4)[0];
        }
        // Runs at the highest rate, so each full-band channel's 60 dB floor stays independent of
        // the bit allocation.
        const DecodedAudio d = roundTrip(input, 48000, c.amode, 1536000, BE | c.flags);
        ASSERT_TRUE(d.ok) << d.error;
        ASSERT_EQ(int(d.samples.size()), n) << "AMODE " << c.amode;
        for (int ch = 0; ch < n; ++ch) {
            int found = -1;
            for (int k = 0; k < n; ++k)
                if (d.channelNames[k] == c.names[ch]) found = k;
            ASSERT_GE(found, 0) << c.names[ch] << " missing for AMODE " << c.amode;
            const Comparison back = compareChannel(input[ch], d.samples[found], 512);
            if (c.names[ch] == "LFE") {
                // The decimated channel returns smoothed and at FFmpeg's LFE level (about 0.72).
                EXPECT_GT(back.gain, 0.6) << "AMODE " << c.amode;
                EXPECT_GT(back.snrDb, 10.0) << "AMODE " << c.amode;
            } else {
                EXPECT_GE(back.snrDb, 60.0) << c.names[ch] << " AMODE " << c.amode;
            }
        }
    }
}

TEST(DcaencOracle, FourteenBitLittleEndianAndIecVariantsDecode) {
    const Planar tone = toneSignal(2, 12000, 1500, 48000, 0.5);
    // Covers 14-bit in both byte orders, plain little-endian, and IEC in each packing.
    for (int flags : {BE | W14, W14, 0, BE | IEC, IEC, BE | IEC | W14}) {
        const DecodedAudio d = roundTrip(tone, 48000, 2, 1024000, flags);
        ASSERT_TRUE(d.ok) << "flags " << flags << ": " << d.error;
        ASSERT_EQ(d.samples.size(), 2u);
        for (int ch = 0; ch < 2; ++ch) EXPECT_GE(compareChannel(tone[ch], d.samples[ch], 512).snrDb, 60.0) << "flags " << flags;
    }
}

// Extreme inputs must encode without overflow (the test runs under the sanitizers) and decode.
TEST(DcaencOracle, StressInputsDecodeCleanly) {
    const int length = 512 * 8;
    // A fixed seed keeps the random full-scale input reproducible between runs.
    std::mt19937 rng(3);
    const struct {
        const char* name;
        int32_t (*sample)(int t, std::mt19937& rng);
    } inputs[] = {
        {"full-scale square", [](int t, std::mt19937&) { return (t / 48) % 2 ? INT32_MAX : INT32_MIN; }},
        {"alternating full scale", [](int t, std::mt19937&) { return t % 2 ? INT32_MAX : INT32_MIN; }},
        {"most negative DC", [](int, std::mt19937&) { return INT32_MIN; }},
        {"random full scale", [](int, std::mt19937& r) { return int32_t(r()); }},
    };
    for (const auto& in : inputs)
        for (int flags : {BE | LFE, BE | LFE | DcaFlagPerfectQmf}) {
            Planar signal(6, std::vector<int32_t>(length));
            for (int t = 0; t < length; ++t)
                for (int ch = 0; ch < 6; ++ch) signal[ch][t] = in.sample(t, rng);
            const DecodedAudio d = roundTrip(signal, 48000, 9, 1509000, flags);
            ASSERT_TRUE(d.ok) << in.name << ": " << d.error;
            ASSERT_EQ(d.samples.size(), 6u);
            for (const auto& ch : d.samples)
                for (double v : ch) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0) << in.name;
        }
}

}  // namespace
