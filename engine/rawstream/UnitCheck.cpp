#include "engine/rawstream/UnitCheck.h"

#include <array>
#include <cstring>

#include "engine/rawstream/Ac3FrameSize.h"

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kMajorSyncBytes = 28;  // without extension words

// CRC of Bits bits, most significant bit first.
template <typename Word, int Bits, Word Poly>
Word crc(const uint8_t* data, size_t n, Word start = 0) {
    static const std::array<Word, 256> table = [] {
        std::array<Word, 256> t{};
        constexpr Word top = Word(1) << (Bits - 1);
        for (unsigned i = 0; i < 256; ++i) {
            Word c = Word(i << (Bits - 8));
            for (int bit = 0; bit < 8; ++bit) c = Word(c & top ? (c << 1) ^ Poly : c << 1);
            t[i] = c;
        }
        return t;
    }();
    Word c = start;
    for (size_t i = 0; i < n; ++i) c = Word((c << 8) ^ table[((c >> (Bits - 8)) ^ data[i]) & 0xFF]);
    return c;
}

// XOR of n bytes, eight at a time: the walk reads every unit's body.
uint8_t xorOf(const uint8_t* data, size_t n) {
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        wide ^= word;
    }
    uint8_t x = 0;
    for (; i < n; ++i) x ^= data[i];
    for (int shift = 0; shift < 64; shift += 8) x ^= uint8_t(wide >> shift);
    return x;
}

uint16_t crc16(uint16_t poly, const uint8_t* data, size_t n) {
    return poly == 0x8005 ? crc<uint16_t, 16, 0x8005>(data, n) : crc<uint16_t, 16, 0x002D>(data, n);
}

// Bytes of the major sync at `sync` (its sync word first): TrueHD's may
// carry extension words.
size_t majorSyncBytes(const uint8_t* sync) {
    if (be32(sync) != kTrueHDMajorSyncWord || !(sync[25] & 1)) return kMajorSyncBytes;
    return kMajorSyncBytes + 2 + 2 * (sync[26] >> 4);
}

// The checksum over the major sync: its last word holds the CRC of what comes
// before the word ahead of it, folded with that word.
bool readMajorSync(const uint8_t* sync, size_t available, MajorSyncInfo* info, size_t* size) {
    if (available < kMajorSyncBytes) return false;
    *size = majorSyncBytes(sync);
    if (available < *size) return false;
    const uint16_t sum = crc16(0x002D, sync, *size - 4) ^ be16(sync + *size - 4);
    if (sum != be16(sync + *size - 2)) return false;
    const int substreams = sync[16] >> 4;
    if (substreams < 1 || substreams > kMaxSubstreams) return false;
    const bool trueHd = be32(sync) == kTrueHDMajorSyncWord;
    const unsigned rateCode = trueHd ? sync[4] >> 4 : sync[5] >> 4;
    info->substreams = substreams;
    info->sampleRate = rateCode == 0xF ? 0 : (rateCode & 8 ? 44100u : 48000u) << (rateCode & 7);
    info->unitSamples = 40u << (rateCode & 7);
    // Unit bytes 29 and 30: the extension flag and value.
    info->extension = trueHd && (sync[25] & 1) && (sync[26] & 0x0F);
    return true;
}

bool checkAc3Start(const uint8_t* data, RawUnit* unit) {
    // Above 10 the stream is not AC-3 (E-AC-3 counts from 11).
    if ((data[5] >> 3) > 10) return false;
    const unsigned fscod = data[4] >> 6, frmsizecod = data[4] & 0x3F;
    const int bytes = ac3FrameBytes(fscod, frmsizecod);
    if (bytes == 0) return false;
    *unit = RawUnit();
    unit->kind = RawUnit::Ac3;
    unit->length = uint32_t(bytes);
    return true;
}

bool checkTrueHdStart(const uint8_t* data, size_t available, MajorSyncInfo* sync, RawUnit* unit) {
    const uint32_t length = (uint32_t(data[0] & 0x0F) << 8 | data[1]) * 2;
    const uint32_t word = be32(data + 4);
    const bool major = isMajorSyncWord(word);
    MajorSyncInfo info = *sync;
    size_t at = kHeaderBytes;
    if (major) {
        size_t size = 0;
        if (!readMajorSync(data + kHeaderBytes, available - kHeaderBytes, &info, &size)) return false;
        at += size;
    }
    if (info.substreams == 0) return false;
    RawUnit found;
    // The check nibble makes the header and the directory XOR to 0xF.
    uint8_t parity = data[0] ^ data[1] ^ data[2] ^ data[3];
    uint32_t lastEnd = 0;
    for (int i = 0; i < info.substreams; ++i) {
        if (at + 2 > available || at + 2 > length) return false;
        const size_t entry = data[at] & 0x80 ? 4 : 2;
        if (at + entry > available || at + entry > length) return false;
        for (size_t k = 0; k < entry; ++k) parity ^= data[at + k];
        const uint32_t end = (uint32_t(data[at] & 0x0F) << 8 | data[at + 1]) * 2;
        if (end < lastEnd) return false;
        found.substreamChecked[i] = (data[at] & 0x20) != 0;
        found.substreamEnd[i] = end;
        lastEnd = end;
        at += entry;
    }
    if (((parity >> 4 ^ parity) & 0x0F) != 0x0F || at + lastEnd > length) return false;
    found.kind = !major ? RawUnit::NoSync : word == kTrueHDMajorSyncWord ? RawUnit::TrueHDSync : RawUnit::MlpSync;
    found.length = length;
    found.timing = be16(data + 2);
    found.substreams = info.substreams;
    found.dataStart = uint32_t(at);
    *unit = found;
    *sync = info;
    return true;
}

BodyCheck checkTrueHdBody(const uint8_t* data, const RawUnit& unit) {
    bool unchecked = false;
    uint32_t from = unit.dataStart;
    for (int i = 0; i < unit.substreams; ++i) {
        const uint32_t to = unit.dataStart + unit.substreamEnd[i];
        if (!unit.substreamChecked[i]) {
            unchecked = true;
        } else {
            // The substream's last two bytes: its parity (XOR 0xA9) and a CRC-8.
            if (to < from + 3) return BodyCheck::Damaged;
            if ((xorOf(data + from, to - 2 - from) ^ 0xA9) != data[to - 2]) return BodyCheck::Damaged;
            if ((crc<uint8_t, 8, 0x63>(data + from, to - 3 - from, 0x3C) ^ data[to - 3]) != data[to - 1])
                return BodyCheck::Damaged;
        }
        from = to;
    }
    return unchecked ? BodyCheck::Unchecked : BodyCheck::Whole;
}

}  // namespace

bool checkUnitStart(const uint8_t* data, size_t available, MajorSyncInfo* sync, RawUnit* unit, bool trueHdOnly) {
    if (available < kRawUnitHeaderBytes) return false;
    if (!trueHdOnly && data[0] == 0x0B && data[1] == 0x77 && checkAc3Start(data, unit)) return true;
    return checkTrueHdStart(data, available, sync, unit);
}

BodyCheck checkUnitBody(const uint8_t* data, const RawUnit& unit) {
    if (unit.kind != RawUnit::Ac3) return checkTrueHdBody(data, unit);
    // The first CRC covers the first five eighths of the frame after the
    // sync word, the second the rest.
    const size_t first = ((unit.length >> 2) + (unit.length >> 4)) << 1;
    const bool whole =
        crc16(0x8005, data + 2, first - 2) == 0 && crc16(0x8005, data + first, unit.length - first) == 0;
    return whole ? BodyCheck::Whole : BodyCheck::Damaged;
}
