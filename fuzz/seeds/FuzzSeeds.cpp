// fuzz_seeds DIR TARGET: writes the seed corpus of one fuzz target into DIR
// with the tests' builders (a few small files, made fresh at every run).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/MplsBuilder.h"
#include "support/RawStreams.h"
#include "support/TestFiles.h"
#include "support/WavBuilder.h"

namespace {

using Seeds = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

Seeds mplsSeeds() {
    MplsLayout angles = numberedItems(2);
    angles.items[0].furtherAngles = {"00003"};
    MplsLayout old = numberedItems(1);
    old.header = "MPLS0100";
    return {buildMpls(numberedItems(1)), buildMpls(numberedItems(3)), buildMpls(angles), buildMpls(old)};
}

// The first byte chooses the read format.
std::vector<uint8_t> withFormat(uint8_t format, std::vector<uint8_t> wav) {
    wav.insert(wav.begin(), format);
    return wav;
}

Seeds wavSeeds() {
    return {
        withFormat(2, WavBuilder().fmt(1, 2, 48000, 16).chunk("data", byteRamp(64)).bytes()),
        withFormat(5, WavBuilder().fmtExtensible(6, 48000, 24, 0x60F, 1).chunk("data", byteRamp(72)).bytes()),
        withFormat(6, WavBuilder().fmt(3, 1, 44100, 32).chunk("LIST", byteRamp(6)).chunk("data", byteRamp(32)).bytes()),
        withFormat(0, WavBuilder().fmt(1, 1, 8000, 8).chunk("data", byteRamp(9), 0xFFFFFFFF).bytes()),
        withFormat(7, WavBuilder("RF64").chunk("ds64", byteRamp(28)).fmt(3, 2, 96000, 64).chunk("data", byteRamp(32)).bytes()),
    };
}

// The first two bytes choose the split's read chunk past its least size.
std::vector<uint8_t> withChunk(uint16_t chunk, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> seed = {uint8_t(chunk >> 8), uint8_t(chunk)};
    seed.insert(seed.end(), stream.begin(), stream.end());
    return seed;
}

Seeds rawSeeds() {
    Bytes major = trueHdUnit(200, kTrueHDMajorSync), minor = trueHdUnit(120), minor2 = minor, minor3 = minor;
    Bytes major2 = major, ext = trueHdUnit(300, kTrueHDMajorSync, true, 3), mlp = trueHdUnit(160, kMlpMajorSync);
    const Bytes ac3 = ac3Frame(0, 8, 256);
    stampTiming({&major, &minor, &minor2, &major2});
    stampTiming({&ext, &minor3});
    Bytes mlpMinor = minor, mlpMinor2 = minor;
    stampTiming({&mlp, &mlpMinor, &mlpMinor2});
    return {
        withChunk(0, concat({major, ac3, minor, minor2, ac3, major2})),
        withChunk(1, concat({ext, ac3, minor3})),
        withChunk(300, concat({mlp, mlpMinor, mlpMinor2})),
        withChunk(7, concat({ac3, ac3Frame(1, 37, 256), ac3})),
        // Cut before the first major sync; cut inside a unit; a damaged first frame.
        withChunk(4000, concat({minor, ac3, minor2, major2})),
        withChunk(65535, concat({Bytes{0x12, 0x34, 0x56}, major, minor, minor2, major2, ac3})),
        withChunk(2, concat({ac3Frame(3, 8, 256), major, ac3, minor, major2})),
        // A unit cut off inside its substream directory where the input and
        // the read chunk end.
        withChunk(uint16_t(unitCutInItsDirectory(7).size() - 16384), unitCutInItsDirectory(7)),
    };
}

// Texts separated by 0xFF; the stretch texts are UTF-16LE.
std::vector<uint8_t> optionText(const std::vector<std::string>& pieces) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out.push_back(0xFF);
        for (char c : pieces[i]) {
            out.push_back(uint8_t(c));
            if (i < 3) out.push_back(0);
        }
    }
    return out;
}

Seeds optionSeeds() {
    return {
        optionText({"24000/23976", "01:00:00.000", "01:00:03.600", "1", "0", "16", "640000",
                    "5.1(side) - FL, FR, FC, LFE, SL, SR", "48000", "-3.5", "1000"}),
        optionText({"1.5", "00:00:01.000", "00:00:00.500", "-7", "99999999999", "24", "1509000",
                    "7.1(wide-side) - FL, FR, FC, LFE, FLC, FRC, SL, SR", "44100", "nan", "-86400000"}),
        bytesOf("0.4"),
    };
}

const std::map<std::string, std::function<Seeds()>> kTargets = {
    {"mpls_fuzz", mplsSeeds}, {"wav_fuzz", wavSeeds}, {"rawstream_fuzz", rawSeeds}, {"options_fuzz", optionSeeds}};

}  // namespace

int main(int argc, char** argv) {
    const auto target = argc == 3 ? kTargets.find(argv[2]) : kTargets.end();
    if (target == kTargets.end()) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR mpls_fuzz|wav_fuzz|rawstream_fuzz|options_fuzz\n");
        return 2;
    }
    mkdir(argv[1], 0755);
    const Seeds seeds = target->second();
    for (size_t i = 0; i < seeds.size(); ++i) writeFile(std::string(argv[1]) + "/seed" + std::to_string(i), seeds[i]);
    return 0;
}
