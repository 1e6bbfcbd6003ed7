/*
 * Defines the encoder's fixed lookup tables. The tables given by formulas are built once, in
 * double precision, on the first call to dcaFormulaTables.
 */
#include "encoders/dts/DcaTables.h"

#include <cmath>

const int32_t DcaSampleRateTable[9] = {8000, 16000, 32000, 11025, 22050, 44100, 12000, 24000, 48000};
const int32_t DcaSfreqCodeTable[9] = {1, 2, 3, 6, 7, 8, 11, 12, 13};
// Indexed by the channel configuration (AMODE) 0..9; create reads the full-band channel count from
// it.
const int32_t DcaFullbandChannelsTable[10] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};

// Code 16 is the standard's 896000 bit/s.
const int32_t DcaBitRateTable[32] = {
    32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
    256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
    896000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
    1536000, 1920000, 2048000, 3072000, 3840000, 6144000, 16144000, 16144000,
};

const int32_t DcaQuantLevelsTable[28] = {
    0,     3,     5,      7,      9,      13,     17,      25,      32,      64,
    128,   256,   512,    1024,   2048,   4096,   8192,    16384,   32768,   65536,
    131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608, 0,
};

const int32_t DcaBitConsumptionTable[28] = {
    0,   28,  40,  48,  52,  60,  68,  76,  80,  96,  112, 128, 144, 160,
    176, 192, 208, 224, 240, 256, 272, 288, 304, 320, 336, 352, 368, 0,
};

const DcaQuantizer DcaStepSizeTable[28] = {
    {0, 0},
    {1342177360, 21}, {2147483647, 21}, {1342177360, 20}, {1819901661, 20}, {2147483647, 20},
    {1278263843, 19}, {1579032492, 19}, {1412817763, 18}, {1220162327, 17}, {1118482133, 16},
    {1917391412, 16}, {1766017772, 15}, {1525212826, 14}, {1290553940, 13}, {2097179000, 13},
    {1677683200, 12}, {1497972244, 11}, {1310893147, 10}, {1165354136, 9},  {1748031204, 9},
    {1542092044, 8},  {1636178017, 7},  {1636178017, 6},  {1636178017, 5},  {1636178017, 4},
    {1636178017, 3},
    {0, 0},
};

const int32_t DcaBandSpectrum[2][8] = {
    {0, 0, -5, -18, -45, -91, -168, -306},
    {0, 0, -1, -14, -55, -144, -302, -595},
};

namespace {

DcaFormulaTables buildFormulaTables() {
    DcaFormulaTables t{};
    const double full = 2147483647.0;
    // Entries are truncated toward zero: n = 0 gives 2^31 - 1 and n = 512 gives 0.
    for (int n = 0; n < 2048; ++n) t.cosine[n] = static_cast<int32_t>(full * std::cos(2.0 * M_PI * n / 2048.0));
    for (int n = 0; n < 256; ++n) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (n & (1 << b)) r |= 1 << (7 - b);
        // For example, n = 1 gives 128 and n = 6 gives 96.
        t.bitReverse[n] = static_cast<uint8_t>(r);
    }
    // Entries fall strictly with j (j = 0 gives 2147483647, j = 200 gives 214748364), and the
    // binary searches rely on that order.
    for (int j = 0; j < 2048; ++j) t.levelToCb[j] = static_cast<uint32_t>(std::floor(full * std::pow(10.0, -j / 200.0)));
    for (int d = 0; d < 256; ++d) t.logAdd[d] = static_cast<int32_t>(std::floor(100.0 * std::log10(1.0 + std::pow(10.0, -d / 100.0))));
    for (int k = 0; k < 32; ++k)
        for (int i = 0; i < 256; ++i) {
            // low is the bucket's smallest magnitude. Row 0 holds i itself, and rows 1 to 7 stay
            // zero. For k >= 8, low is bit k set with the next eight bits equal to i: k = 9, i =
            // 244 gives 500 << 1 = 1000.
            const uint64_t low = k < 8 ? (k == 0 ? uint64_t(i) : 0) : uint64_t(256 + i) << (k - 8);
            if (low > 0xFFFFFFFFu) continue;
            int j = 0;  // largest index whose entry still reaches the magnitude
            for (int s = 1024; s > 0; s >>= 1)
                if (t.levelToCb[j + s] >= low) j += s;
            t.levelBucket[k][i] = static_cast<int16_t>(j);
        }
    return t;
}

}  // namespace

const DcaFormulaTables& dcaFormulaTables() {
    static const DcaFormulaTables tables = buildFormulaTables();
    return tables;
}
