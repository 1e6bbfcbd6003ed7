// Bit layout of one core frame: header, primary audio coding header, one subframe.
#include "encoders/dts/DcaArith.h"
#include "encoders/dts/dcaenc.h"

namespace {

// One field per full-band channel.
void putPerChannel(DcaencContext* c, uint32_t value, int width) {
    for (int ch = 0; ch < c->fullbandChannels; ++ch) dcaenc::putBits(c, value, width);
}

// One field per subband of each full-band channel, channel by channel.
void putPerBand(DcaencContext* c, const int32_t (*values)[6], int width) {
    // Writes zeros when values is null; each row holds six channels, so fullbandChannels must not
    // exceed 6.
    for (int ch = 0; ch < c->fullbandChannels; ++ch)
        for (int b = 0; b < 32; ++b) dcaenc::putBits(c, values ? uint32_t(values[b][ch]) : 0u, width);
}

// Begins with the two 16-bit sync words; FSIZE is the frame's byte count minus one, so 8192 frame
// bits give 1023.
void writeHeader(DcaencContext* c, int frameType) {
    const int32_t f = c->flags;
    dcaenc::putBits(c, 0x7FFE, 16);
    dcaenc::putBits(c, 0x8001, 16);
    dcaenc::putBits(c, frameType, 1);          // FTYPE
    dcaenc::putBits(c, 31, 5);                 // SHORT
    dcaenc::putBits(c, 0, 1);                  // CPF
    dcaenc::putBits(c, 15, 7);                 // NBLKS
    dcaenc::putBits(c, c->frameBits / 8 - 1, 14);  // FSIZE
    dcaenc::putBits(c, c->channelConfig, 6);   // AMODE
    dcaenc::putBits(c, DcaSfreqCodeTable[c->sampleRateIndex], 4);
    dcaenc::putBits(c, c->rateCode, 5);
    dcaenc::putBits(c, 0, 1);                  // reserved
    dcaenc::putBits(c, 0, 1);                  // DYNF
    dcaenc::putBits(c, 0, 1);                  // TIMEF
    dcaenc::putBits(c, 0, 1);                  // AUXF
    dcaenc::putBits(c, 0, 1);                  // HDCD
    dcaenc::putBits(c, 0, 3);                  // EXT_AUDIO_ID
    dcaenc::putBits(c, 0, 1);                  // EXT_AUDIO
    dcaenc::putBits(c, 0, 1);                  // ASPF
    dcaenc::putBits(c, (f & DcaFlagLfe) ? 2 : 0, 2);         // LFF
    dcaenc::putBits(c, 1, 1);                                // HFLAG
    dcaenc::putBits(c, (f & DcaFlagPerfectQmf) ? 1 : 0, 1);  // FILTS
    dcaenc::putBits(c, 7, 4);                  // VERNUM
    dcaenc::putBits(c, 0, 2);                  // CHIST
    dcaenc::putBits(c, 0, 3);                  // PCMR
    dcaenc::putBits(c, 0, 1);                  // SUMF
    dcaenc::putBits(c, 0, 1);                  // SUMS
    dcaenc::putBits(c, 0, 4);                  // DIALNORM
}

void writeCodingHeader(DcaencContext* c) {
    dcaenc::putBits(c, 0, 4);                        // SUBFS: one subframe
    dcaenc::putBits(c, c->fullbandChannels - 1, 3);  // PCHS
    putPerChannel(c, 30, 5);  // SUBS
    putPerChannel(c, 31, 5);  // VQSUB
    putPerChannel(c, 0, 3);   // JOINX
    putPerChannel(c, 0, 2);   // THUFF
    putPerChannel(c, 6, 3);   // SHUFF
    putPerChannel(c, 6, 3);   // BHUFF
    // Code books without entropy coding for ABITS 1..10.
    for (int a = 1; a <= 10; ++a) {
        // ABITS 1 gets a 1-bit field, 2 to 5 get 2-bit fields and 6 to 10 get 3-bit fields, each
        // written as all ones (1, 3 or 7); ABITS 3, for example, writes 3 in 2 bits.
        const int width = a == 1 ? 1 : (a <= 5 ? 2 : 3);
        putPerChannel(c, (1u << width) - 1, width);
    }
}

// Writes 8 of each band's 16 samples, starting at 8*subsubframe, channel by channel; bands with
// ABITS 8 or more write each sample alone in a sixteenth of the table's cost, and lower ABITS pack
// four samples into one code of a quarter of that cost.
void writeSamples(DcaencContext* c, int subsubframe) {
    for (int ch = 0; ch < c->fullbandChannels; ++ch) {
        for (int b = 0; b < 32; ++b) {
            const int32_t a = c->abits[b][ch];
            const int first = subsubframe * 8;
            if (a >= 8) {
                const int width = DcaBitConsumptionTable[a] / 16;
                for (int j = first; j < first + 8; ++j) dcaenc::putBits(c, uint32_t(c->quantized[j][b][ch]), width);
                continue;
            }
            const uint32_t levels = DcaQuantLevelsTable[a];
            const int32_t o = (levels - 1) / 2;
            const int width = DcaBitConsumptionTable[a] / 4;
            for (int block = first; block < first + 8; block += 4) {
                uint32_t code = 0;
                // Sample block+0 becomes the lowest digit once o makes it non-negative; with 3
                // levels (o=1), samples -1, 0, 1, 1 give 2, then 8, then 25, then 75.
                for (int k = 3; k >= 0; --k) code = code * levels + uint32_t(c->quantized[block + k][b][ch] + o);
                dcaenc::putBits(c, code, width);
            }
        }
    }
}

// Every per-band field for all channels goes out before any sample: allocation and scale indices,
// then the LFE, then both subsubframes and the DSYNC word.
void writeSubframe(DcaencContext* c) {
    dcaenc::putBits(c, 1, 2);  // SSC: two subsubframes
    dcaenc::putBits(c, 0, 3);  // PSC
    putPerBand(c, nullptr, 1);        // PMODE
    putPerBand(c, c->abits, 5);
    putPerBand(c, nullptr, 1);        // TMODE
    putPerBand(c, c->scaleIndex, 7);
    if (c->flags & DcaFlagLfe) {
        const DcaQuantizer q = c->lfeQuantizer;
        for (int o = 0; o < 8; ++o) {
            // LFE samples use the same round-to-nearest as quantize, with lfeQuantizer from
            // chooseScales, and are written in 8 bits.
            const int64_t v = (dcaRound(c->lfeSamples[o], q.multiplier) + (int64_t(1) << (q.shift - 1))) >> q.shift;
            dcaenc::putBits(c, uint32_t(v), 8);
        }
        dcaenc::putBits(c, c->lfeScaleIndex, 8);
    }
    writeSamples(c, 0);
    writeSamples(c, 1);
    dcaenc::putBits(c, 0xFFFF, 16);  // DSYNC
}

}  // namespace

// Reads abits, scaleIndex, quantized and the LFE results, so allocation, scaling and quantization
// of the frame must already have run.
void dcaenc::writeFrame(DcaencContext* c, int frameType) {
    writeHeader(c, frameType);
    writeCodingHeader(c);
    writeSubframe(c);
}
