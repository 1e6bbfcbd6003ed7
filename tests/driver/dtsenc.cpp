// dtsenc BITRATE OUT.dts IN.wav...: DTS core frames from one WAV (1 to 6 channels in WAV order)
// or from 5 or 6 mono WAVs in the order FL FR FC [LFE] SL SR.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Command.h"
#include "encoders/PcmReader.h"
#include "encoders/dts/dcaenc.h"

namespace {

struct Arrangement {
    int amode;
    bool lfe;
};

// By channel count: 3 channels are 2.1, 4 are quad.
const Arrangement kArrangements[7] = {{-1, false}, {0, false}, {2, false}, {2, true}, {8, false}, {9, false}, {9, true}};

int fail(const std::string& message) {
    std::fprintf(stderr, "dtsenc: %s\n", message.c_str());
    return 1;
}

// Fills a block of 512 frames as far as the input goes; the count read, or -1.
int readBlock(PcmReader& reader, int32_t* block) {
    int got = 0;
    while (got < 512) {
        const int n = reader.read(block + got * reader.channels, 512 - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    return got;
}

struct Streams {
    std::vector<FILE*> files;
    ~Streams() {
        for (FILE* f : files) std::fclose(f);
    }
};

int run(int argc, char** argv) {
    if (argc < 4) return fail("usage: dtsenc BITRATE OUT.dts IN.wav...");
    char* end = nullptr;
    const long bitRate = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || bitRate <= 0 || bitRate > 0x7FFFFFFF) return fail("bad bit rate");
    const std::string outPath = argv[2];
    const int count = argc - 3;
    if (count != 1 && count != 5 && count != 6) return fail("give one WAV, or 5 or 6 mono WAVs");

    Streams in;
    for (int i = 0; i < count; ++i) {
        FILE* f = std::fopen(argv[3 + i], "rb");
        if (!f) return fail(std::string("cannot open ") + argv[3 + i]);
        in.files.push_back(f);
    }
    PcmReader reader;
    if (reader.open(count, in.files.data(), PcmSampleFormat::S32) < 0) return fail("cannot read the input");
    if (reader.channels < 1 || reader.channels > 6) return fail("1 to 6 channels only");
    const Arrangement arr = kArrangements[reader.channels];

    dcaenc encoder;
    const int flags = DcaFlagBigEndian | (arr.lfe ? DcaFlagLfe : 0);
    DcaencContext* context = encoder.create(reader.sampleRate, arr.amode, int32_t(bitRate), flags);
    if (!context) return fail("the encoder refuses this sample rate, layout and bit rate");

    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) {
        encoder.destroy(context, nullptr);
        return fail("cannot create " + outPath);
    }
    const int channels = reader.channels;
    std::vector<int32_t> block(512 * channels), ordered(512 * channels);
    std::vector<uint8_t> frame(encoder.outputSize(context));
    bool ok = true;
    for (;;) {
        const int n = readBlock(reader, block.data());
        if (n < 0) ok = false;
        if (n <= 0) break;
        std::fill(block.begin() + n * channels, block.end(), 0);
        encoder.reorderChannels(context, block.data(), ordered.data());
        const int32_t bytes = encoder.encodeFrame(context, ordered.data(), frame.data());
        if (std::fwrite(frame.data(), 1, bytes, out) != size_t(bytes)) ok = false;
        if (!ok || n < 512) break;
    }
    const int32_t bytes = encoder.destroy(context, frame.data());
    if (ok && std::fwrite(frame.data(), 1, bytes, out) != size_t(bytes)) ok = false;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::remove(outPath.c_str());
        return fail("reading the input or writing " + outPath + " failed");
    }
    return 0;
}

const DriverCommand command("dtsenc", "BITRATE OUT.dts IN.wav...", run);

}  // namespace
