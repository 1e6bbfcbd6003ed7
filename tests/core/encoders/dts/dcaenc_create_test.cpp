/*
 * Checks the DTS encoder's create step: each rate, AMODE, bit rate and flag set either gives null
 * or a context whose frame size, input size, rate code and noise offset are checked. Further tests
 * find the smallest frame accepted with LFE and IEC reservation, the limit on a 14-bit IEC burst,
 * and that encoding at the smallest frames ends within 20 seconds without overrunning the frame.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <vector>

#include "encoders/dts/dcaenc.h"
#include "support/DtsTestKit.h"

namespace {

// Short aliases so the case tables fit on one line.
const int BE = DcaFlagBigEndian, LFE = DcaFlagLfe, IEC = DcaFlagIecWrap, W14 = DcaFlagWords14;

struct CreateCase {
    int rate, amode, bitRate, flags;
    int frameBytes;  // 0: refused
    int rateCode;
};

TEST(DcaencCreate, FrameSizesRateCodesAndRefusals) {
    // Bytes per frame come from bit rate * 512 / rate, rounded up to 32 bits: 44100 Hz at 1536000
    // bit/s gives 17832.2 bits, then 17856, 2232 bytes; 8000 Hz at 32001 bit/s gives 2080 bits,
    // 260 bytes.
    const CreateCase cases[] = {
        {48000, 9, 768000, BE | LFE, 1024, 15},
        {48000, 9, 1509000, BE | LFE, 2012, 24},
        {48000, 9, 1536000, BE | LFE, 2048, 24},
        {44100, 9, 1536000, BE | LFE, 2232, 24},
        {48000, 2, 960000, BE, 1280, 17},   // above the standard's 896000 of code 16
        {48000, 2, 896000, BE, 1196, 16},
        {8000, 0, 32000, BE, 256, 0},
        {8000, 0, 32001, BE, 260, 1},
        {48000, 0, 6144000, BE, 8192, 29},
        {48000, 0, 6144001, BE, 0, 0},
        {48000, 0, 31999, BE, 0, 0},
        {48000, 2, 32000, BE, 0, 0},        // 352 bits, minimum 2910
        {48000, 10, 1536000, BE, 0, 0},
        {48000, -1, 1536000, BE, 0, 0},
        {96000, 2, 1536000, BE, 0, 0},
        {44100, 2, 1411200, BE, 2048, 22},  // 16384 bits: too large for the burst
        {44100, 2, 1411200, BE | IEC, 0, 0},
        {48000, 9, 768000, BE | IEC, 2048, 15},
        {48000, 9, 768000, W14, 1024, 15},  // 7168 bits of 28-bit words
    };
    // Held and deleted through the interface, as the callers hold it.
    std::unique_ptr<IDcaenc> enc(new dcaenc);
    for (const CreateCase& c : cases) {
        DcaencContext* ctx = enc->create(c.rate, c.amode, c.bitRate, c.flags);
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, AMODE " << c.amode << ", " << c.bitRate << " bit/s, flags " << c.flags);
        if (c.frameBytes == 0) {
            EXPECT_EQ(ctx, nullptr);
            // A refused create returns null, and destroy is called with it as callers do.
            enc->destroy(ctx, nullptr);
            continue;
        }
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(enc->outputSize(ctx), c.frameBytes);
        EXPECT_EQ(enc->inputSize(ctx), 512);
        EXPECT_EQ(ctx->rateCode, c.rateCode);
        EXPECT_EQ(ctx->noiseOffset, -2047);
        EXPECT_EQ(enc->destroy(ctx, nullptr), 0);
    }
}

// At 48000 Hz a frame of F bits (F a multiple of the granule) comes from F * 375 / 4 bit/s, or
// F * 750 / 7 bit/s with 14-bit output.
int bitRateFor(int frameBits, int flags) {
    // 375 / 4 = 48000 / 512, the bits a bit/s gives in one 512-sample frame; 750 / 7 adds the 16 /
    // 14 stretch of 14-bit words. Example: 14112 bits with W14 give 1512000 bit/s.
    return (flags & W14) ? frameBits * 750 / 7 : frameBits * 375 / 4;
}

// The smallest frame that holds the cheapest allocation; the IEC reservation counts too.
struct MinimumCase {
    int amode, flags, minimumBits;
};
const MinimumCase kMinimumCases[] = {
    {0, 0, 1389 + 132},
    {9, LFE, 7149},
    {9, LFE | IEC, 7149 + 64},
    {2, W14 | IEC, 2 * 1389 + 132 + 56},
};

// Rounds up to the granule: 1389 + 132 = 1521 bits become 1536; with W14, 2966 bits become 14 *
// 224 = 3136.
int smallestFrame(const MinimumCase& c) {
    const int granule = (c.flags & W14) ? 224 : 32;
    return (c.minimumBits + granule - 1) / granule * granule;
}

TEST(DcaencCreate, MinimumFrameSizeCountsLfeAndIecReservation) {
    dcaenc enc;
    for (const MinimumCase& c : kMinimumCases) {
        const int granule = (c.flags & W14) ? 224 : 32;
        DcaencContext* ok = enc.create(48000, c.amode, bitRateFor(smallestFrame(c), c.flags), c.flags | BE);
        // One granule less than the smallest frame must be refused.
        DcaencContext* refused = enc.create(48000, c.amode, bitRateFor(smallestFrame(c) - granule, c.flags), c.flags | BE);
        ASSERT_NE(ok, nullptr) << c.minimumBits;
        EXPECT_EQ(ok->frameBits, smallestFrame(c));
        EXPECT_EQ(refused, nullptr) << c.minimumBits;
        enc.destroy(ok, nullptr);
        enc.destroy(refused, nullptr);
    }
}

TEST(DcaencCreate, FourteenBitIecBurstStaysInside2048Bytes) {
    dcaenc enc;
    // 14280 bits pack into 2040 bytes; one granule more would overrun the burst.
    DcaencContext* fits = enc.create(48000, 2, bitRateFor(14112, W14), W14 | IEC | BE);
    // 14336 is one 224-bit granule above 14112.
    DcaencContext* over = enc.create(48000, 2, bitRateFor(14336, W14), W14 | IEC | BE);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->frameBits, 14112);
    EXPECT_EQ(over, nullptr);
    enc.destroy(fits, nullptr);
}

// Frame sizes just above the old minimum used to leave the allocation search without an end.
TEST(DcaencCreate, IecFramesNearTheMinimumEncodeInBoundedTime) {
    // Runs on another thread so that an allocation search that never ends can be detected.
    auto encodeSmallest = [] {
        dcaenc enc;
        for (const MinimumCase& m : kMinimumCases) {
            DcaencContext* c = enc.create(48000, m.amode, bitRateFor(smallestFrame(m), m.flags), m.flags | BE);
            if (!c) return false;
            // Four 512-sample blocks of loud band-limited noise per case, to push the allocation
            // toward the frame's limit.
            const Planar loud = bandLimitedNoise(c->channels, 2048, 0.9, 7);
            std::vector<int32_t> block(512 * c->channels);
            std::vector<uint8_t> out(enc.outputSize(c));
            for (int start = 0; start < 2048; start += 512) {
                for (int t = 0; t < 512; ++t)
                    for (int ch = 0; ch < c->channels; ++ch) block[t * c->channels + ch] = loud[ch][start + t];
                enc.encodeFrame(c, block.data(), out.data());
                // The bits used may never exceed the frame's size.
                if (c->consumedBits > c->frameBits) return false;
            }
            enc.destroy(c, out.data());
        }
        return true;
    };
    auto done = std::async(std::launch::async, encodeSmallest);
    // On a hang the process ends at once: the thread cannot be stopped, and the future's
    // destructor would wait for it forever.
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "allocation search did not end\n");
        std::_Exit(1);
    }
    EXPECT_TRUE(done.get());
}

}  // namespace
