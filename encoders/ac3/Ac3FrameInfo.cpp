#include "encoders/ac3/Ac3FrameInfo.h"

#include "encoders/ac3/A52ChannelOrder.h"
#include "platform/BitReader.h"

namespace {

// Skips an optional field: a 1-bit flag followed by `bits` when it is set.
void skipIf(BitReader& r, int bits) {
    if (r.read(1)) r.skip(bits);
}

// Exponent groups of a channel for its strategy (D15, D25, D45).
int exponentGroups(int strategy, int endMantissa) {
    switch (strategy) {
    case 1: return (endMantissa - 1) / 3;
    case 2: return (endMantissa - 1 + 3) / 6;
    default: return (endMantissa - 1 + 9) / 12;
    }
}

}  // namespace

bool readAc3FrameInfo(const uint8_t* frame, size_t size, Ac3FrameInfo* info) {
    BitReader r(frame, size);
    if (r.read(16) != 0x0B77) return false;
    r.skip(16 + 2 + 6);  // crc1, fscod, frmsizecod
    const int bsid = static_cast<int>(r.read(5));
    if (bsid > 8) return false;
    r.skip(3);  // bsmod
    const int acmod = static_cast<int>(r.read(3));
    if ((acmod & 1) && acmod != 1) r.skip(2);
    if (acmod & 4) r.skip(2);
    if (acmod == 2) r.skip(2);
    const int lfe = static_cast<int>(r.read(1));
    for (int pass = 0; pass < (acmod == 0 ? 2 : 1); ++pass) {
        r.skip(5);       // dialnorm
        skipIf(r, 8);    // compr
        skipIf(r, 8);    // langcod
        skipIf(r, 7);    // mixlevel, roomtyp
    }
    r.skip(2);         // copyrightb, origbs
    skipIf(r, 14);     // timecod1 / xbsi1
    skipIf(r, 14);     // timecod2 / xbsi2
    if (r.read(1)) r.skip((r.read(6) + 1) * 8);

    const int channels = a52FullBandChannels(acmod);
    r.skip(2 * channels);  // blksw, dithflag
    skipIf(r, 8);          // dynrng
    if (acmod == 0) skipIf(r, 8);
    if (r.read(1) && r.read(1)) return false;  // coupling in use
    if (acmod == 2 && r.read(1)) r.skip(4);     // rematrixing flags
    int strategy[5];
    for (int ch = 0; ch < channels; ++ch) strategy[ch] = static_cast<int>(r.read(2));
    const int lfeStrategy = lfe ? static_cast<int>(r.read(1)) : 0;
    int bandwidth[5];
    for (int ch = 0; ch < channels; ++ch) {
        if (strategy[ch] == 0) return false;  // the first block always has new exponents
        bandwidth[ch] = static_cast<int>(r.read(6));
        if (bandwidth[ch] > 60) return false;
    }
    for (int ch = 0; ch < channels; ++ch) {
        r.skip(4 + 7 * exponentGroups(strategy[ch], 37 + 3 * (bandwidth[ch] + 12)));
        r.skip(2);  // gainrng
    }
    if (lfeStrategy) r.skip(4 + 2 * 7);
    skipIf(r, 11);  // bit allocation parameters
    if (!r.read(1)) return false;  // SNR offsets must be present in the first block
    const int coarse = static_cast<int>(r.read(6));
    const int fine = static_cast<int>(r.read(4));
    if (r.overrun()) return false;
    info->acmod = acmod;
    info->lfe = lfe;
    info->quality = (coarse - 15) * 16 + fine;
    info->bwcode = bandwidth[0];
    return true;
}
