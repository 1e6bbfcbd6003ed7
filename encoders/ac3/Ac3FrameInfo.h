#pragma once
// The quality and bandwidth figures of an encoded AC-3 frame, read from its
// first audio block (as aften reports them in its status).
#include <cstddef>
#include <cstdint>

struct Ac3FrameInfo {
    int acmod = 0;
    int lfe = 0;
    int quality = 0;  // (csnroffst - 15) * 16 + fsnroffst of the first channel
    int bwcode = 0;   // chbwcod of the first channel
};

// False when the frame is not a plain AC-3 frame whose first block carries
// new exponents and SNR offsets without coupling.
bool readAc3FrameInfo(const uint8_t* frame, size_t size, Ac3FrameInfo* info);
