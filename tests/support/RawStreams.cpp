#include "support/RawStreams.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/ac3_parser.h>
}

#include "support/MediaFixtures.h"

namespace {

// CRC-16, most significant bit first, from 0: what the AC-3 frames and the
// TrueHD major syncs carry, with their polynomials.
uint16_t crc16(uint16_t poly, const uint8_t* data, size_t n, uint16_t crc = 0) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ poly : crc << 1);
    }
    return crc;
}

uint8_t crc8(uint8_t poly, const uint8_t* data, size_t n, uint8_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ poly : crc << 1);
    }
    return crc;
}

void putBe16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

// The word to put in front of `rest` so that the CRC over both is 0: the CRC
// of the word followed by zeros is linear in it, so the 16 single bits'
// results are combined to give the CRC of `rest`.
uint16_t leadingCrc(uint16_t poly, const uint8_t* rest, size_t n) {
    const uint16_t want = crc16(poly, rest, n);
    std::vector<uint8_t> probe(n + 2, 0);
    uint16_t columns[16];
    for (int b = 0; b < 16; ++b) {
        putBe16(probe.data(), uint16_t(1u << b));
        columns[b] = crc16(poly, probe.data(), probe.size());
    }
    // Gauss-Jordan over GF(2): rows are the result's bits, each holding the
    // input bits that make it up.
    uint32_t rows[16];
    for (int r = 0; r < 16; ++r) {
        rows[r] = uint32_t((want >> r) & 1) << 16;
        for (int b = 0; b < 16; ++b) rows[r] |= uint32_t((columns[b] >> r) & 1) << b;
    }
    for (int b = 0, r = 0; b < 16; ++b) {
        int pivot = r;
        while (pivot < 16 && !(rows[pivot] >> b & 1)) ++pivot;
        if (pivot == 16) continue;
        std::swap(rows[pivot], rows[r]);
        for (int k = 0; k < 16; ++k)
            if (k != r && (rows[k] >> b & 1)) rows[k] ^= rows[r];
        ++r;
    }
    uint16_t word = 0;
    for (int r = 0; r < 16; ++r)
        for (int b = 0; b < 16; ++b)
            if ((rows[r] & 0xFFFF) == (1u << b)) word |= uint16_t(((rows[r] >> 16) & 1) << b);
    return word;
}

}  // namespace

Bytes trueHdUnit(uint32_t length, uint32_t sync, bool extensionFlag, unsigned extensionValue) {
    if (length % 2 || length < 8 || length > 8190) throw std::invalid_argument("unit length");
    Bytes unit(length);
    for (uint32_t i = 0; i < length; ++i) unit[i] = uint8_t(0x5A ^ i);
    unit[0] = uint8_t((length / 2) >> 8);
    unit[1] = uint8_t(length / 2);
    size_t directory = 4;
    if (sync) {
        for (int i = 0; i < 4; ++i) unit[4 + i] = uint8_t(sync >> (24 - 8 * i));
        size_t size = 28;
        if (length >= 4 + size + 4) {
            unit[8] &= 0x0F;  // 48 kHz
            unit[9] &= 0x0F;
            unit[20] = uint8_t((unit[20] & 0x0F) | 0x10);  // one substream
            unit[29] = uint8_t((unit[29] & 0xFE) | (extensionFlag ? 1 : 0));
            if (extensionFlag && sync == kTrueHDMajorSync) size += 2;  // no extension words
            unit[30] = uint8_t(extensionFlag ? extensionValue & 0x0F : unit[30]);
            putBe16(&unit[4 + size - 2], crc16(0x002D, &unit[4], size - 4) ^ uint16_t(unit[4 + size - 4] << 8 | unit[4 + size - 3]));
        }
        directory += size;
    }
    // One substream, whose data fill the unit and end in its parity byte
    // and CRC-8; the check nibble makes the header and the directory XOR to 0xF.
    if (directory + 2 <= length) {
        const uint32_t words = (length - uint32_t(directory) - 2) / 2;
        const size_t data = directory + 2, end = data + 2 * words;
        const bool checked = words >= 2;
        unit[directory] = uint8_t((words >> 8) & 0x0F) | (checked ? 0x20 : 0);
        unit[directory + 1] = uint8_t(words);
        if (checked) {
            uint8_t parity = 0xA9;
            for (size_t k = data; k < end - 2; ++k) parity ^= unit[k];
            unit[end - 2] = parity;
            unit[end - 1] = crc8(0x63, &unit[data], end - 3 - data, 0x3C) ^ unit[end - 3];
        }
        uint8_t parity = unit[0] ^ unit[1] ^ unit[2] ^ unit[3] ^ unit[directory] ^ unit[directory + 1];
        unit[0] |= uint8_t(((((parity >> 4) ^ parity) & 0x0F) ^ 0x0F) << 4);
    }
    return unit;
}

void stampTiming(std::vector<Bytes*> units, uint16_t first) {
    for (Bytes* unit : units) {
        Bytes& u = *unit;
        const uint8_t before = u[2] ^ u[3];
        u[2] = uint8_t(first >> 8);
        u[3] = uint8_t(first);
        const uint8_t change = before ^ u[2] ^ u[3];
        u[0] ^= uint8_t(((change >> 4 ^ change) & 0x0F) << 4);  // the nibble keeps the XOR at 0xF
        first = uint16_t(first + 40);
    }
}

Bytes unitCutInItsDirectory(int count) {
    constexpr uint32_t kLength = 4104;
    std::vector<Bytes> units(static_cast<size_t>(count));
    std::vector<Bytes*> all;
    for (Bytes& u : units) {
        u = trueHdUnit(kLength, kTrueHDMajorSync);
        u[20] = uint8_t((u[20] & 0x0F) | 0x30);  // three substreams
        putBe16(&u[4 + 26], crc16(0x002D, &u[4], 24) ^ uint16_t(u[4 + 24] << 8 | u[4 + 25]));
        // Three substreams splitting the data after the directory of 6 bytes.
        const uint32_t words = (kLength - 32 - 6) / 2;
        const uint32_t ends[3] = {words / 3, 2 * words / 3, words};
        u[0] &= 0x0F;
        uint8_t parity = u[0] ^ u[1] ^ u[2] ^ u[3];
        for (int i = 0; i < 3; ++i) {
            u[32 + 2 * i] = uint8_t(ends[i] >> 8 & 0x0F);
            u[33 + 2 * i] = uint8_t(ends[i]);
            parity ^= u[32 + 2 * i] ^ u[33 + 2 * i];
        }
        u[0] |= uint8_t(((parity >> 4 ^ parity) & 0x0F ^ 0x0F) << 4);
        all.push_back(&u);
    }
    stampTiming(all);
    Bytes stream = concat(units);
    Bytes next = trueHdUnit(kLength);
    stampTiming({&next}, uint16_t(count * 40));
    next[4] = 0x00;  // the first two entries of a three-substream directory
    next[5] = 0x10;
    next[6] = 0x00;
    next[7] = 0x20;
    stream.insert(stream.end(), next.begin(), next.begin() + 8);
    return stream;
}

Bytes ac3Frame(unsigned fscod, unsigned frmsizecod, uint32_t length) {
    Bytes frame(std::max<uint32_t>(length, 8), 0x33);
    frame[0] = 0x0B;
    frame[1] = 0x77;
    frame[2] = frame[3] = 0;
    frame[4] = uint8_t(fscod << 6 | (frmsizecod & 0x3F));
    frame[5] = 8 << 3;  // bsid 8, bsmod 0
    frame[6] = 0x40;    // acmod 2
    frame[7] = 0;
    // The CRCs of the frame as `length` bytes: the first over its first five
    // eighths after the sync word, the second over the rest.
    const size_t first = ((frame.size() >> 2) + (frame.size() >> 4)) << 1;
    if (first >= 8 && first + 2 <= frame.size()) {
        putBe16(&frame[2], leadingCrc(0x8005, &frame[4], first - 4));
        putBe16(&frame[frame.size() - 2], crc16(0x8005, &frame[first], frame.size() - first - 2));
    }
    return frame;
}

uint32_t ffmpegAc3FrameBytes(unsigned fscod, unsigned frmsizecod) {
    Bytes header = ac3Frame(fscod, frmsizecod, 16);
    uint8_t bsid = 0;
    uint16_t size = 0;
    if (av_ac3_parse_header(header.data(), header.size(), &bsid, &size) < 0) return 0;
    return size;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

namespace {

void ffmpeg(const std::vector<std::string>& args) {
    const CommandResult r = runFfmpeg(args);
    if (r.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + r.errors);
}

}  // namespace

EncodedStreams encodeWithFfmpeg(const std::string& folder, double seconds) {
    EncodedStreams s{folder + "/source.wav", folder + "/core.thd", folder + "/core.ac3"};
    const std::string length = std::to_string(seconds);
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + length, "-f", "lavfi", "-i",
            "sine=frequency=997:sample_rate=48000:duration=" + length, "-filter_complex", "[0][1]amerge=inputs=2",
            "-c:a", "pcm_s16le", s.sourceWav});
    ffmpeg({"-i", s.sourceWav, "-c:a", "truehd", "-strict", "-2", "-f", "truehd", s.trueHd});
    ffmpeg({"-i", s.sourceWav, "-c:a", "ac3", "-b:a", "640k", "-f", "ac3", s.ac3});
    return s;
}

std::vector<Bytes> rawStreamUnits(const Bytes& stream) {
    std::vector<Bytes> units;
    for (size_t at = 0; at < stream.size();) {
        const bool majorSync = at + 8 <= stream.size() && stream[at + 4] == 0xF8 && stream[at + 5] == 0x72;
        uint32_t size = 0;
        uint8_t bsid;
        uint16_t frameSize;
        if (!majorSync && at + 2 <= stream.size() && stream[at] == 0x0B && stream[at + 1] == 0x77) {
            if (av_ac3_parse_header(&stream[at], stream.size() - at, &bsid, &frameSize) >= 0) size = frameSize;
        } else if (at + 2 <= stream.size()) {
            size = ((stream[at] & 0x0Fu) << 8 | stream[at + 1]) * 2;
        }
        if (size == 0 || at + size > stream.size()) throw std::runtime_error("bad raw stream unit");
        units.emplace_back(stream.begin() + long(at), stream.begin() + long(at + size));
        at += size;
    }
    return units;
}
