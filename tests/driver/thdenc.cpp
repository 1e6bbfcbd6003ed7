// thdenc [--core] OUT.thd IN.wav...: the TrueHD encode job's work on 5 or 6
// mono WAVs in the order FL FR FC [LFE] SL SR; --core interleaves the AC-3
// core as the page's check box does.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/Command.h"
#include "driver/EncodeFiles.h"
#include "encoders/truehd/TrueHdEncodeSession.h"

namespace {

int fail(const std::string& message) { return commandFailed("thdenc", message); }

int run(int argc, char** argv) {
    const bool core = argc > 1 && std::strcmp(argv[1], "--core") == 0;
    const int first = core ? 2 : 1;
    const int count = argc - first - 1;
    if (count != 5 && count != 6) return fail("usage: thdenc [--core] OUT.thd IN.wav... (5 or 6 mono WAVs)");
    const std::string outPath = argv[first];

    // The core reads the same files a second time, as the job does.
    InputFiles thd, ac3;
    std::string failed;
    if (!thd.open(argv + first + 1, count, &failed) || (core && !ac3.open(argv + first + 1, count, &failed)))
        return fail("cannot open " + failed);
    TrueHdEncodeSession session;
    if (!session.openInputs(count, thd.files.data(), core ? ac3.files.data() : nullptr, argv + first + 1))
        return fail("cannot read the input");
    if (!session.createEncoders()) return fail("the encoders could not be set up");

    return writeEncoded("thdenc", outPath, thd, [&](std::FILE* out) { return stepToTheEnd(session, out); });
}

const DriverCommand command("thdenc", "[--core] OUT.thd IN.wav...", run);

}  // namespace
