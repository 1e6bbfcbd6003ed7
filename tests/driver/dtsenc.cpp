// dtsenc BITRATE OUT.dts IN.wav...: DTS core frames from one WAV (1 to 6 channels in WAV order)
// or from 5 or 6 mono WAVs in the order FL FR FC [LFE] SL SR.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/Command.h"
#include "driver/WavInput16.h"
#include "encoders/dts/dcaenc.h"

namespace {

struct Arrangement {
    int amode;
    bool lfe;
};

// Channel count -> DTS arrangement; 3 channels are 2.1, 4 are quad.
const Arrangement kArrangements[7] = {{-1, false}, {0, false}, {2, false}, {2, true}, {8, false}, {9, false}, {9, true}};

int fail(const std::string& message) {
    std::fprintf(stderr, "dtsenc: %s\n", message.c_str());
    return 1;
}

int run(int argc, char** argv) {
    if (argc < 4) return fail("usage: dtsenc BITRATE OUT.dts IN.wav...");
    char* end = nullptr;
    const long bitRate = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || bitRate <= 0 || bitRate > 0x7FFFFFFF) return fail("bad bit rate");
    const std::string outPath = argv[2];
    const int files = argc - 3;
    if (files != 1 && files != 5 && files != 6) return fail("give one WAV, or 5 or 6 mono WAVs");

    std::vector<std::unique_ptr<WavInput16>> inputs;
    for (int i = 0; i < files; ++i) {
        inputs.emplace_back(new WavInput16);
        if (!inputs.back()->open(argv[3 + i])) return fail(inputs.back()->error());
        if (files > 1 && inputs.back()->channels() != 1) return fail(std::string(argv[3 + i]) + ": not mono");
        if (inputs.back()->sampleRate() != inputs[0]->sampleRate()) return fail("sample rates differ");
    }
    const int channels = files == 1 ? inputs[0]->channels() : files;
    if (channels > 6) return fail("more than 6 channels");
    const Arrangement arr = kArrangements[channels];

    dcaenc encoder;
    const int flags = DcaFlagBigEndian | (arr.lfe ? DcaFlagLfe : 0);
    DcaencContext* context = encoder.create(inputs[0]->sampleRate(), arr.amode, int32_t(bitRate), flags);
    if (!context) return fail("the encoder refuses this sample rate, layout and bit rate");

    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) {
        encoder.destroy(context, nullptr);
        return fail("cannot create " + outPath);
    }
    std::vector<int16_t> pcm(512 * channels);
    std::vector<int32_t> block(512 * channels), ordered(512 * channels);
    std::vector<uint8_t> frame(encoder.outputSize(context));
    bool ok = true;
    for (bool more = true; more && ok;) {
        long n = 512;
        for (int i = 0; i < files && ok; ++i) {
            const int width = files == 1 ? channels : 1;
            std::vector<int16_t> part(512 * width);
            const long got = inputs[i]->read(part.data(), 512);
            if (got < 0) ok = false;
            if (got < n) n = got;
            for (long t = 0; t < got; ++t)
                for (int ch = 0; ch < width; ++ch) pcm[t * channels + i + ch] = part[t * width + ch];
        }
        if (!ok || n <= 0) break;
        more = n == 512;
        for (long k = 0; k < 512 * channels; ++k) block[k] = k < n * channels ? int32_t(uint32_t(pcm[k]) << 16) : 0;
        encoder.reorderChannels(context, block.data(), ordered.data());
        const int32_t bytes = encoder.encodeFrame(context, ordered.data(), frame.data());
        ok = std::fwrite(frame.data(), 1, bytes, out) == size_t(bytes);
    }
    const int32_t bytes = encoder.destroy(context, frame.data());
    if (ok) ok = std::fwrite(frame.data(), 1, bytes, out) == size_t(bytes);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::remove(outPath.c_str());
        return fail("reading the input or writing " + outPath + " failed");
    }
    return 0;
}

const DriverCommand command("dtsenc", "BITRATE OUT.dts IN.wav...", run);

}  // namespace
