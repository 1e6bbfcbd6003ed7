// dtsenc BITRATE OUT.dts IN.wav...: DTS core frames from one WAV (1 to 6 channels in WAV order)
// or from 5 or 6 mono WAVs in the order FL FR FC [LFE] SL SR.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/Command.h"
#include "driver/EncodeFiles.h"
#include "encoders/dts/DtsEncodeSession.h"

namespace {

struct Arrangement {
    int amode;
    bool lfe;
};

// By channel count: 3 channels are 2.1, 4 are quad.
const Arrangement kArrangements[7] = {{-1, false}, {0, false}, {2, false}, {2, true}, {8, false}, {9, false}, {9, true}};

int fail(const std::string& message) { return commandFailed("dtsenc", message); }

int run(int argc, char** argv) {
    if (argc < 4) return fail("usage: dtsenc BITRATE OUT.dts IN.wav...");
    char* end = nullptr;
    const long bitRate = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || bitRate <= 0 || bitRate > 0x7FFFFFFF) return fail("bad bit rate");
    const std::string outPath = argv[2];
    const int count = argc - 3;
    if (count != 1 && count != 5 && count != 6) return fail("give one WAV, or 5 or 6 mono WAVs");

    InputFiles in;
    std::string failed;
    if (!in.open(argv + 3, count, &failed)) return fail("cannot open " + failed);
    DtsEncodeSession session;
    if (!session.openInputs(count, in.files.data(), argv + 3)) return fail("cannot read the input");
    if (session.channels() < 1 || session.channels() > 6) return fail("1 to 6 channels only");
    const Arrangement arr = kArrangements[session.channels()];
    const int flags = DcaFlagBigEndian | (arr.lfe ? DcaFlagLfe : 0);
    if (!session.createEncoder(session.inputRate(), arr.amode, int32_t(bitRate), flags))
        return fail("the encoder refuses this sample rate, layout and bit rate");

    return writeEncoded("dtsenc", outPath, in, [&](std::FILE* out) { return stepToTheEnd(session, out); });
}

const DriverCommand command("dtsenc", "BITRATE OUT.dts IN.wav...", run);

}  // namespace
