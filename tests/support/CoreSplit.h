#pragma once
// Cuts a raw TrueHD stream with interleaved AC-3 frames into its AC-3 frames
// (sync word 0x0B77, 2560 bytes at 640000 bit/s) and its TrueHD access units
// (length from the unit's header), and puts such a stream together.
// Header-only: the native and the Wine tests both use it.
#include <algorithm>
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

// TrueHD units (40 samples) and 48 kHz 640 kbit/s AC-3 frames (2560 bytes,
// 1536 samples) in the order of their start times, an AC-3 frame first on a
// tie: the stream a film's "thd+ac3" track holds, as the TrueHD encode job
// writes it.
inline std::vector<uint8_t> interleaveCore(const std::vector<uint8_t>& thd, const std::vector<uint8_t>& ac3) {
    std::vector<uint8_t> out;
    size_t t = 0, a = 0;
    uint64_t units = 0, frames = 0;
    while (t < thd.size() || a < ac3.size()) {
        if (a < ac3.size() && (t >= thd.size() || frames * 1536 <= units * 40)) {
            const size_t end = std::min(a + 2560, ac3.size());
            out.insert(out.end(), ac3.begin() + long(a), ac3.begin() + long(end));
            a = end;
            ++frames;
        } else {
            const size_t size = static_cast<size_t>(((thd[t] & 0x0F) << 8) | thd[t + 1]) * 2;
            const size_t end = size ? std::min(t + size, thd.size()) : thd.size();
            out.insert(out.end(), thd.begin() + long(t), thd.begin() + long(end));
            t = end;
            ++units;
        }
    }
    return out;
}
