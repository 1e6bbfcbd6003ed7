/*
 * Checks the DTS core frames that dcaenc emits, at the byte and bit level. It covers the fixed
 * header bytes, IEC burst wrapping and 14-bit packing, the little-endian form as a pairwise byte
 * swap of big-endian, per-frame invariants read from a context snapshot, the frame count with its
 * closing frame, and channel reordering. Streams come either from the test kit's encodeSignal or
 * from driving create, encodeFrame and destroy directly. In that order destroy writes the closing
 * frame and releases the context, so the context's state can only be read before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "encoders/dts/dcaenc.h"
#include "support/DtsTestKit.h"

namespace {

// Short aliases so that flag combinations in the cases stay readable; they are OR-ed into one bit
// set.
const int BE = DcaFlagBigEndian, LFE = DcaFlagLfe, IEC = DcaFlagIecWrap, W14 = DcaFlagWords14;

// Each int is narrowed to uint8_t, so literals must stay within 0..255.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    return std::vector<uint8_t>(list.begin(), list.end());
}

// No bounds check is made, so offset + n must not exceed v.size().
std::vector<uint8_t> head(const std::vector<uint8_t>& v, size_t offset, size_t n) {
    return std::vector<uint8_t>(v.begin() + offset, v.begin() + offset + n);
}

// The frame's bit stream, whatever the packing: 32-bit words, or 14-bit halves of 16-bit values.
std::vector<int> frameBits(const uint8_t* frame, int size, int flags) {
    std::vector<int> bits;
    // Reads 16-bit units, so an odd trailing byte is ignored by the i + 1 < size test.
    for (int i = 0; i + 1 < size; i += 2) {
        const unsigned v = (flags & BE) ? (frame[i] << 8 | frame[i + 1]) : (frame[i + 1] << 8 | frame[i]);
        // With W14 only the low 14 bits of each 16-bit unit carry data. For example, 1024 bytes
        // yield 512 units and 7168 bits instead of 8192.
        const int width = (flags & W14) ? 14 : 16;
        // Bits are appended most significant first, so bits[0..31] is the first 32-bit word.
        for (int b = width - 1; b >= 0; --b) bits.push_back((v >> b) & 1);
    }
    return bits;
}

// One 512-sample block of 5.1 silence; only bytes 6, 8 and 9 of the header differ between the two
// bit rates.
TEST(DcaencFrame, HeaderBytesOfFiveOneStreams) {
    const Planar silence(6, std::vector<int32_t>(512));
    const EncodedStream s1536 = encodeSignal(silence, 48000, 9, 1536000, BE | LFE);
    const EncodedStream s768 = encodeSignal(silence, 48000, 9, 768000, BE | LFE);
    // 512 samples fill exactly one block, and the closing frame makes it two.
    ASSERT_EQ(s1536.frames, 2);
    ASSERT_EQ(s768.frames, 2);
    EXPECT_EQ(head(s1536.bytes, 0, 13), bytes({0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x7F, 0xF2, 0x77, 0x00, 0x05, 0x38, 0x00}));
    EXPECT_EQ(head(s768.bytes, 0, 13), bytes({0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x3F, 0xF2, 0x75, 0xE0, 0x05, 0x38, 0x00}));
    // The closing frame differs in FTYPE only.
    EXPECT_EQ(head(s768.bytes, 1024, 13), bytes({0x7F, 0xFE, 0x80, 0x01, 0x7C, 0x3C, 0x3F, 0xF2, 0x75, 0xE0, 0x05, 0x38, 0x00}));
}

// An IEC burst is 2048 bytes: an 8-byte preamble, the 1024-byte frame, then zero padding up to the
// end.
TEST(DcaencFrame, IecBurstAndFourteenBitSyncPatterns) {
    const Planar tone = toneSignal(6, 1000, 440, 48000, 0.3);
    const EncodedStream iec = encodeSignal(tone, 48000, 9, 768000, BE | LFE | IEC);
    ASSERT_EQ(iec.frameBytes, 2048);
    EXPECT_EQ(head(iec.bytes, 0, 12), bytes({0xF8, 0x72, 0x4E, 0x1F, 0x00, 0x0B, 0x20, 0x00, 0x7F, 0xFE, 0x80, 0x01}));
    // Every byte from the end of the frame (8 + 1024) to the end of the burst must be zero.
    for (size_t i = 8 + 1024; i < 2048; ++i) ASSERT_EQ(iec.bytes[i], 0) << i;

    const EncodedStream be14 = encodeSignal(tone, 48000, 9, 768000, BE | LFE | W14);
    const EncodedStream le14 = encodeSignal(tone, 48000, 9, 768000, LFE | W14);
    // The low nibble of byte 5 depends on the frame content, so it is copied from the output
    // instead of being fixed.
    EXPECT_EQ(head(be14.bytes, 0, 6), bytes({0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0 | (be14.bytes[5] & 0x0F)}));
    // The little-endian 14-bit stream starts with the first two big-endian values, each with its
    // bytes swapped.
    EXPECT_EQ(head(le14.bytes, 0, 4), bytes({0xFF, 0x1F, 0x00, 0xE8}));
}

// For plain, IEC, 14-bit and combined packing, the stream without BE must equal the BE stream with
// every byte pair swapped, preamble included.
TEST(DcaencFrame, LittleEndianIsThePairwiseSwapOfBigEndian) {
    const Planar noise = bandLimitedNoise(2, 3000, 0.5, 3);
    for (int extra : {0, IEC, W14, W14 | IEC}) {
        const EncodedStream be = encodeSignal(noise, 48000, 2, 1024000, BE | extra);
        const EncodedStream le = encodeSignal(noise, 48000, 2, 1024000, extra);
        ASSERT_EQ(be.bytes.size(), le.bytes.size());
        ASSERT_GT(be.frames, 0) << extra;
        for (size_t i = 0; i < be.bytes.size(); i += 2) {
            ASSERT_EQ(le.bytes[i], be.bytes[i + 1]) << extra << " at " << i;
            ASSERT_EQ(le.bytes[i + 1], be.bytes[i]) << extra << " at " << i;
        }
    }
}

// channels is the count that create must report for this rate, amode and flag set; it is checked
// against the context.
struct StreamCase {
    int rate, amode, channels, bitRate, flags;
};

// Every frame: fixed size, the bits written are exactly the counted ones (ending with DSYNC and
// followed by zeros only), all side information and samples within their limits.
TEST(DcaencFrame, InvariantsOfEveryFrame) {
    // The cases span three sample rates, several layouts, 14-bit packing and IEC wrapping with the
    // perfect QMF.
    const StreamCase cases[] = {
        {48000, 9, 6, 768000, BE | LFE},
        {48000, 9, 6, 1509000, BE | LFE},
        {44100, 2, 2, 256000, BE},
        {8000, 0, 1, 32000, 0},
        {48000, 8, 4, 1024000, BE | W14},
        {48000, 2, 3, 512000, BE | LFE | IEC | DcaFlagPerfectQmf},
    };
    dcaenc enc;
    for (const StreamCase& sc : cases) {
        SCOPED_TRACE(testing::Message() << sc.rate << " Hz AMODE " << sc.amode << " " << sc.bitRate << " flags " << sc.flags);
        DcaencContext* c = enc.create(sc.rate, sc.amode, sc.bitRate, sc.flags);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->channels, sc.channels);
        // Twelve full blocks plus 100 samples, so the last data block is zero-padded. (6244 + 511)
        // / 512 = 13 data frames, plus the closing frame, gives 14.
        const int samples = 512 * 12 + 100;
        const Planar signal = bandLimitedNoise(sc.channels, samples, 0.7, 11);
        const int size = enc.outputSize(c);
        // In IEC mode the frame bits start after the 8-byte preamble.
        const int offset = (sc.flags & IEC) ? 8 : 0;
        // The counted bits include the preamble: 8 bytes is 64 bits, or 56 when each 16-bit unit
        // holds only 14 bits.
        const int reserve = (sc.flags & IEC) ? ((sc.flags & W14) ? 56 : 64) : 0;
        std::vector<int32_t> block(512 * sc.channels);
        // 16 guard bytes of 0xAA catch any write past the reported size at frame[size].
        std::vector<uint8_t> frame(size + 16, 0xAA);
        const int frames = (samples + 511) / 512 + 1;
        for (int f = 0; f < frames; ++f) {
            const bool closing = f == frames - 1;
            for (int t = 0; t < 512; ++t)
                for (int ch = 0; ch < sc.channels; ++ch) {
                    const int at = f * 512 + t;
                    block[t * sc.channels + ch] = at < samples ? signal[ch][at] : 0;
                }
            // The context is copied right after encodeFrame, because the next call overwrites its
            // analysis state.
            DcaencContext snapshot;
            int written;
            if (closing) {
                // destroy writes the closing frame and frees c, so that frame has no snapshot and
                // only its FTYPE is checked.
                written = enc.destroy(c, frame.data());
            } else {
                written = enc.encodeFrame(c, block.data(), frame.data());
                snapshot = *c;
            }
            ASSERT_EQ(written, size);
            ASSERT_EQ(frame[size], 0xAA) << "wrote past the frame";
            const std::vector<int> bits = frameBits(frame.data() + offset, size - offset, sc.flags);
            // bits[32] is FTYPE, the bit right after the 32-bit sync word; only the closing frame
            // has it at 0.
            EXPECT_EQ(bits[32], closing ? 0 : 1) << "FTYPE of frame " << f;
            if (closing) continue;
            const int used = snapshot.consumedBits - reserve;
            ASSERT_LE(snapshot.consumedBits, snapshot.frameBits);
            int dsync = 0;
            // The last 16 counted bits must be DSYNC, all ones; every bit after them must be zero
            // padding.
            for (int i = used - 16; i < used; ++i) dsync = dsync << 1 | bits[i];
            ASSERT_EQ(dsync, 0xFFFF) << "frame " << f;
            for (size_t i = used; i < bits.size(); ++i) ASSERT_EQ(bits[i], 0) << "frame " << f << " bit " << i;
            for (int ch = 0; ch < snapshot.fullbandChannels; ++ch)
                for (int b = 0; b < 32; ++b) {
                    const int a = snapshot.abits[b][ch];
                    ASSERT_GE(a, 1);
                    ASSERT_LE(a, 26);
                    ASSERT_GE(snapshot.scaleIndex[b][ch], 0);
                    ASSERT_LE(snapshot.scaleIndex[b][ch], 124);
                    // A symmetric quantizer with L levels reaches at most (L − 1) / 2 in
                    // magnitude; for example 7 levels allow −3..3.
                    const int limit = (DcaQuantLevelsTable[a] - 1) / 2;
                    for (int j = 0; j < 16; ++j) ASSERT_LE(std::abs(snapshot.quantized[j][b][ch]), limit) << b << " " << ch;
                }
            EXPECT_LE(snapshot.lfeScaleIndex, 124);
        }
    }
}

TEST(DcaencFrame, StreamHasOneFramePerBlockAndAClosingFrame) {
    for (int samples : {1, 511, 512, 513, 5000}) {
        const EncodedStream s = encodeSignal(toneSignal(2, samples, 1000, 48000, 0.5), 48000, 2, 768000, BE);
        // One frame per started block plus the closing one: 1 and 512 give 2, 513 gives 3, and
        // 5000 gives (5511 / 512) + 1 = 11.
        const int frames = (samples + 511) / 512 + 1;
        EXPECT_EQ(s.frames, frames);
        ASSERT_EQ(s.frameBytes, 1024);
        ASSERT_EQ(s.bytes.size(), size_t(frames) * 1024);
        // The top bit of byte 4 is FTYPE in a big-endian stream; it is 0 only in the last frame.
        for (int f = 0; f < frames; ++f) EXPECT_EQ(s.bytes[1024 * f + 4] >> 7, f == frames - 1 ? 0 : 1) << samples;
    }
}

TEST(DcaencFrame, DestroyWithoutBufferWritesNothing) {
    dcaenc enc;
    DcaencContext* c = enc.create(48000, 2, 768000, BE);
    ASSERT_NE(c, nullptr);
    // With a null buffer, destroy releases the context and reports 0 bytes written.
    EXPECT_EQ(enc.destroy(c, nullptr), 0);
}

TEST(DcaencFrame, ReorderChannels) {
    struct Case {
        int amode, flags;
        // For example, amode 9 with LFE puts input 2 first and input 3 last.
        std::vector<int> order;  // source channel of each output channel
    } cases[] = {
        {0, 0, {0}},
        {2, 0, {0, 1}},
        {2, LFE, {0, 1, 2}},
        {5, 0, {2, 0, 1}},
        {8, 0, {0, 1, 2, 3}},
        {9, 0, {2, 0, 1, 3, 4}},
        {9, LFE, {2, 0, 1, 4, 5, 3}},
    };
    dcaenc enc;
    for (const Case& c : cases) {
        DcaencContext* ctx = enc.create(48000, c.amode, 1536000, c.flags);
        ASSERT_NE(ctx, nullptr);
        const int n = int(c.order.size());
        ASSERT_EQ(ctx->channels, n);
        std::vector<int32_t> in(512 * n), out(512 * n);
        for (int t = 0; t < 512; ++t)
            for (int ch = 0; ch < n; ++ch) in[t * n + ch] = t * 10 + ch;
        enc.reorderChannels(ctx, in.data(), out.data());
        for (int t = 0; t < 512; ++t)
            for (int ch = 0; ch < n; ++ch) ASSERT_EQ(out[t * n + ch], t * 10 + c.order[ch]) << n << " channels";
        enc.destroy(ctx, nullptr);
    }
}

}  // namespace
