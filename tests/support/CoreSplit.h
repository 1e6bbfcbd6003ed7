#pragma once
// Cuts a raw TrueHD stream with interleaved AC-3 frames into its AC-3 frames
// (sync word 0x0B77, 2560 bytes at 640000 bit/s) and its TrueHD access units
// (length from the unit's header). Header-only: the native and the Wine
// tests both use it.
#include <cstdint>
#include <string>
#include <vector>

struct SplitStream {
    bool ok = false;                // every byte belonged to one unit
    std::vector<uint8_t> ac3, thd;  // the units of each kind, back to back
    std::string order;              // 'A' or 'T' per unit, in file order
};

inline SplitStream splitTrueHdWithCore(const std::vector<uint8_t>& bytes) {
    SplitStream s;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const bool ac3 = bytes[at] == 0x0B && bytes[at + 1] == 0x77;
        const size_t size = ac3 ? 2560 : static_cast<size_t>(((bytes[at] & 0x0F) << 8) | bytes[at + 1]) * 2;
        if (size < 4 || at + size > bytes.size()) return s;
        (ac3 ? s.ac3 : s.thd).insert((ac3 ? s.ac3 : s.thd).end(), bytes.begin() + long(at), bytes.begin() + long(at + size));
        s.order += ac3 ? 'A' : 'T';
        at += size;
    }
    s.ok = at == bytes.size();
    return s;
}
