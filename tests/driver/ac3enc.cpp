// ac3enc KBPS LAYOUT LFE OUT.ac3 IN.wav...: the AC-3 encode job's work on the
// page's rows: one WAV, or one mono WAV per channel in slot order (L R C LFE
// S SL SR, those the layout row carries). KBPS 0 lets the encoder choose.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/Command.h"
#include "driver/EncodeFiles.h"
#include "encoders/ac3/Ac3Encoding.h"
#include "platform/ProcessorCount.h"

namespace {

int fail(const std::string& message) { return commandFailed("ac3enc", message); }

bool integer(const char* text, long low, long high, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < low || v > high) return false;
    *value = int(v);
    return true;
}

void noProgress(void*, unsigned) {}

int run(int argc, char** argv) {
    Ac3EncodeSettings settings;
    if (argc < 6 || !integer(argv[1], 0, 640, &settings.bitrateKbps) || !integer(argv[2], 0, 7, &settings.layoutRow) ||
        !integer(argv[3], 0, 1, &settings.lfe))
        return fail("usage: ac3enc KBPS LAYOUT(0-7) LFE(0|1) OUT.ac3 IN.wav...");
    // The page's default: one thread per processor.
    settings.threads = processorCount();
    const std::string outPath = argv[4];
    const int count = argc - 5;

    InputFiles in;
    std::string failed;
    if (!in.open(argv + 5, count, &failed)) return fail("cannot open " + failed);
    Ac3Encoding encoding;
    if (!encoding.setUp(count, in.files.data(), settings, argv + 5)) return fail("the inputs or settings were refused");

    return writeEncoded("ac3enc", outPath, in, [&](std::FILE* out) {
        const std::atomic<uint8_t> cancel{0};
        return encoding.encode(out, cancel, noProgress, nullptr) == Ac3EncodeEnd::Finished;
    });
}

const DriverCommand command("ac3enc", "KBPS LAYOUT LFE OUT.ac3 IN.wav...", run);

}  // namespace
