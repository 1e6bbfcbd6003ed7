#include "support/RawStreams.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/ac3_parser.h>
}

#include "support/MediaFixtures.h"

Bytes trueHdUnit(uint32_t length, uint32_t sync, bool extensionFlag, unsigned extensionValue) {
    if (length % 2 || length < 8 || length > 8190) throw std::invalid_argument("unit length");
    Bytes unit(length);
    for (uint32_t i = 0; i < length; ++i) unit[i] = uint8_t(0x5A ^ i);
    unit[0] = uint8_t(0x80 | (length / 2) >> 8);
    unit[1] = uint8_t(length / 2);
    if (sync) {
        for (int i = 0; i < 4; ++i) unit[4 + i] = uint8_t(sync >> (24 - 8 * i));
        if (length > 30) {
            unit[29] = uint8_t((unit[29] & 0xFE) | (extensionFlag ? 1 : 0));
            unit[30] = uint8_t((unit[30] & 0xF0) | (extensionValue & 0x0F));
        }
    }
    return unit;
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
