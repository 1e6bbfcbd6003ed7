/*
 * Implements IDcaenc. create validates the rate, bit rate, configuration and flags, sizes the
 * frame and fills a zeroed context. encodeFrame and destroy both go through encode, which runs the
 * analysis and allocation steps in a fixed order, saves the block as history, and packs the frame
 * with putBits. All per-stream state lives in the DcaencContext.
 */
#include "encoders/dts/dcaenc.h"

#include <cstring>
#include <new>

#include "encoders/dts/DcaArith.h"

namespace {

const int32_t kSilence[512 * 6] = {};

int32_t findSampleRate(int32_t sampleRate) {
    for (int32_t i = 0; i < 9; ++i)
        if (DcaSampleRateTable[i] == sampleRate) return i;
    return -1;
}

// Bits the preamble takes from the frame budget under the IEC wrap.
int32_t iecReserve(int32_t flags) {
    if (!(flags & DcaFlagIecWrap)) return 0;
    // The preamble is 8 bytes. Under 14-bit packing each byte carries 7 payload bits, so the
    // preamble costs 56 bits.
    return (flags & DcaFlagWords14) ? 56 : 64;
}

int32_t frameBytes(const DcaencContext* c) {
    if (c->flags & DcaFlagIecWrap) return 2048;
    // Under 14-bit packing, 28 bits fill 4 bytes, so 224 bits give 32 bytes. frameBits is a whole
    // number of granules, so both divisions are exact.
    return (c->flags & DcaFlagWords14) ? c->frameBits / 7 : c->frameBits / 8;
}

void writePreamble(uint8_t* out, int32_t frameBits, bool bigEndian) {
    const uint16_t words[4] = {0xF872, 0x4E1F, 0x000B, static_cast<uint16_t>(frameBits)};
    for (int i = 0; i < 4; ++i) {
        uint8_t hi = static_cast<uint8_t>(words[i] >> 8), lo = static_cast<uint8_t>(words[i]);
        out[2 * i] = bigEndian ? hi : lo;
        out[2 * i + 1] = bigEndian ? lo : hi;
    }
}

}  // namespace

DcaencContext* dcaenc::create(int32_t sampleRate, int32_t channelConfig, int32_t bitRate, int32_t flags) {
    int32_t rateIndex = findSampleRate(sampleRate);
    if (rateIndex < 0) return nullptr;
    if (bitRate < 32000 || bitRate > 6144000 || channelConfig < 0 || channelConfig > 9) return nullptr;

    const bool words14 = flags & DcaFlagWords14;
    const int64_t effective = words14 ? (7 * int64_t(bitRate) + 7) / 8 : bitRate;
    const int64_t granule = words14 ? 224 : 32;
    const int64_t bits = (effective * 512 + sampleRate - 1) / sampleRate;
    // For example, 1509000 bit/s at 48000 Hz gives exactly 16096 bits, and 1536000 gives 16384
    // bits, which is 2048 bytes.
    const int64_t frameBits = granule * ((bits + granule - 1) / granule);

    const int32_t fullband = DcaFullbandChannelsTable[channelConfig];
    // The IEC reservation is counted too, or no allocation could ever fit.
    int64_t minimum = 1389 * fullband + 132 + iecReserve(flags);
    // Five full-band channels plus an LFE need 5 * 1389 + 132 + 72 = 7149 bits; 768000 bit/s gives
    // 8192 bits, which clears that.
    if (flags & DcaFlagLfe) minimum += 72;
    if (frameBits < minimum || frameBits > 131072) return nullptr;
    if (flags & DcaFlagIecWrap) {
        // 16320 bits are 2040 bytes, which with the 8-byte preamble fill the 2048-byte burst.
        if (frameBits > 16320) return nullptr;
        // 14-bit packing plus the preamble must still fit the 2048-byte burst.
        if (words14 && frameBits / 7 + 8 > 2048) return nullptr;
    }

    DcaencContext* c = new (std::nothrow) DcaencContext;
    if (!c) return nullptr;
    std::memset(c, 0, sizeof *c);
    c->sampleRateIndex = rateIndex;
    c->channelConfig = channelConfig;
    c->flags = flags;
    c->frameBits = static_cast<int32_t>(frameBits);
    c->fullbandChannels = fullband;
    c->channels = fullband + ((flags & DcaFlagLfe) ? 1 : 0);
    c->rateCode = 0;
    if (bitRate > 32000) {
        int32_t k = 1;
        while (DcaBitRateTable[k] < bitRate) ++k;
        c->rateCode = k;
    }
    const bool perfect = flags & DcaFlagPerfectQmf;
    c->qmfWindow = perfect ? DcaQmfWindowPerfect : DcaQmfWindowLossy;
    c->bandSpectrum = DcaBandSpectrum[perfect ? 0 : 1];
    c->noiseOffset = -2047;
    return c;
}

int32_t dcaenc::inputSize(DcaencContext*) {
    return 512;
}

int32_t dcaenc::outputSize(DcaencContext* context) {
    return frameBytes(context);
}

int32_t dcaenc::encodeFrame(DcaencContext* context, const int32_t* in, uint8_t* out) {
    return encode(context, in, out, 1);
}

int32_t dcaenc::destroy(DcaencContext* context, uint8_t* out) {
    int32_t written = 0;
    // A null out still frees the context but writes no closing frame.
    if (context && out) written = encode(context, kSilence, out, 0);
    delete context;
    return written;
}

void dcaenc::reorderChannels(DcaencContext* context, const int32_t* in, int32_t* out) {
    static const int kOrder[7][6] = {
        {0},                 // unused
        {0},                 // mono
        {0, 1},              // stereo
        {2, 0, 1},           // centre, left, right
        {0, 1, 2, 3},        // quad
        {2, 0, 1, 3, 4},     // C, L, R, SL, SR
        {2, 0, 1, 4, 5, 3},  // C, L, R, SL, SR, LFE
    };
    static const int kLeftRightLfe[3] = {0, 1, 2};
    const int n = context->channels;
    // The table is indexed by channel count. With six channels, input L R C LFE SL SR comes out as
    // C L R SL SR LFE.
    const int* order = (n == 3 && (context->flags & DcaFlagLfe)) ? kLeftRightLfe : kOrder[n];
    for (int t = 0; t < 512; ++t, in += n, out += n)
        for (int ch = 0; ch < n; ++ch) out[ch] = in[order[ch]];
}

int32_t dcaenc::encode(DcaencContext* c, const int32_t* in, uint8_t* out, int frameType) {
    const bool iec = c->flags & DcaFlagIecWrap;
    const int32_t size = frameBytes(c);
    std::memset(out, 0, size);
    uint8_t* frame = out;
    if (iec) {
        writePreamble(out, c->frameBits, c->flags & DcaFlagBigEndian);
        frame += 8;
    }
    c->output = frame;
    c->bitWord = 0;
    c->bitCount = 0;

    // history is overwritten only after every step has run, so any step that reads it during this
    // frame still finds the previous block.
    splitSubbands(c, in);
    if (c->flags & DcaFlagLfe) decimateLfe(c, in);
    buildMaskingCurve(c, in);
    measurePeaks(c);
    allocateBits(c);
    chooseScales(c);
    quantizeSubbands(c);
    for (int t = 0; t < 512; ++t)
        for (int ch = 0; ch < c->channels; ++ch) c->history[t][ch] = in[t * c->channels + ch];

    writeFrame(c, frameType);
    // Adding w - 1 zero bits pushes out a partly filled word, while an empty word stays unwritten.
    // The returned size is fixed, because the rest of out is already zero.
    putBits(c, 0, (c->flags & DcaFlagWords14) ? 27 : 31);
    return size;
}

void dcaenc::putBits(DcaencContext* c, uint32_t value, int width) {
    const int w = (c->flags & DcaFlagWords14) ? 28 : 32;
    if (width == 0) return;
    value &= (width == 32) ? 0xFFFFFFFFu : ((1u << width) - 1);
    if (c->bitCount + width < w) {
        c->bitWord |= value << (w - c->bitCount - width);
        c->bitCount += width;
        return;
    }
    const int rest = c->bitCount + width - w;
    const uint32_t word = c->bitWord | (value >> rest);
    uint8_t b[4];
    if (w == 32) {
        b[0] = uint8_t(word >> 24);
        b[1] = uint8_t(word >> 16);
        b[2] = uint8_t(word >> 8);
        b[3] = uint8_t(word);
    } else {
        // Two 14-bit halves, each sign-extended to 16 bits.
        uint32_t hi = (word >> 14) & 0x3FFF, lo = word & 0x3FFF;
        if (hi & 0x2000) hi |= 0xC000;
        if (lo & 0x2000) lo |= 0xC000;
        b[0] = uint8_t(hi >> 8);
        b[1] = uint8_t(hi);
        b[2] = uint8_t(lo >> 8);
        b[3] = uint8_t(lo);
    }
    uint8_t* o = c->output;
    if (c->flags & DcaFlagBigEndian) {
        o[0] = b[0], o[1] = b[1], o[2] = b[2], o[3] = b[3];
    } else {
        o[0] = b[1], o[1] = b[0], o[2] = b[3], o[3] = b[2];
    }
    c->output += 4;
    c->bitCount = rest;
    // When rest is 0 the word is reset rather than shifted by w, which for 32 bits would be
    // undefined. For example, bitCount 30 plus width 5 emits the value's top two bits and keeps
    // its low three at the top of the next word.
    c->bitWord = rest ? (value << (w - rest)) : 0;
    if (w == 28) c->bitWord &= 0x0FFFFFFFu;
}
