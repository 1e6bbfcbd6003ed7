#pragma once
// DTS Coherent Acoustics core encoder interface: 512 samples per channel in,
// one constant-size core frame out.
#include <cstdint>

struct DcaencContext;

// Flags of IDcaenc::create; bits may be combined.
enum DcaFrameFlags : int32_t {
    DcaFlagWords14 = 1,      // 28-bit words sent as two sign-extended 14-bit halves
    DcaFlagBigEndian = 2,    // big-endian bytes (else each 16-bit half little-endian)
    DcaFlagLfe = 4,          // an LFE channel follows the full-band channels
    DcaFlagPerfectQmf = 8,   // perfect-reconstruction analysis window
    DcaFlagIecWrap = 16,     // each frame wrapped in a 2048-byte IEC 61937 burst
};

class IDcaenc {
public:
    // Null when the parameters are refused; prints nothing.
    virtual DcaencContext* create(int32_t sampleRate, int32_t channelConfig, int32_t bitRate, int32_t flags) = 0;
    // Samples per channel consumed by every frame (512).
    virtual int32_t inputSize(DcaencContext* context) = 0;
    // Bytes of every frame written.
    virtual int32_t outputSize(DcaencContext* context) = 0;
    // in: 512 interleaved samples per channel in encoder order; returns the bytes written to out.
    virtual int32_t encodeFrame(DcaencContext* context, const int32_t* in, uint8_t* out) = 0;
    // Writes the closing frame to out (when not null), frees the context, returns the bytes written.
    virtual int32_t destroy(DcaencContext* context, uint8_t* out) = 0;
    // Moves one block from the callers' channel order (L, R, C, LFE, surrounds) to the encoder's.
    virtual void reorderChannels(DcaencContext* context, const int32_t* in, int32_t* out) = 0;
    // Callers own the encoder through this interface and delete it through it.
    virtual ~IDcaenc() = default;
};
