/*
 * Dispatches the driver's command line to the commands that static DriverCommand objects in the
 * other files register. Each constructor appends its object to one function-local list, so
 * registration does not depend on the order in which the files' statics are initialised. main
 * first takes any leading --cpus and --sync pairs and applies each one at once. It then matches
 * the next word against the registered names and hands that command the rest of argv, with the
 * command's name as argv[0].
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/cpu.h>
}

#include "driver/Command.h"
#include "platform/Utf8Log.h"
#include "platform/files/DiskSync.h"

DriverCommand::DriverCommand(const char* n, const char* u, DriverMain r) : name(n), usage(u), run(r) {
    all().push_back(this);
}

// The list is built on first use, so constructors that run during other files' static
// initialisation never push into a vector that has not been constructed yet.
std::vector<const DriverCommand*>& DriverCommand::all() {
    static std::vector<const DriverCommand*> commands;
    return commands;
}

static int usage() {
    std::fprintf(stderr, "usage: driver [--cpus N] [--sync writeback|end|none] COMMAND [ARGS...]\n");
    std::fprintf(stderr, "  --cpus N  run as on a machine of N processors (FFmpeg's threads and ours)\n");
    std::fprintf(stderr, "  --sync    how outputs reach the disk (default writeback; the others for the benchmark)\n");
    for (const DriverCommand* c : DriverCommand::all()) std::fprintf(stderr, "  %s %s\n", c->name, c->usage);
    return 2;
}

// The tests run thread-dependent cases as on machines of other sizes.
static bool forceProcessors(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // Checking end == text refuses an empty or non-numeric count, and checking *end refuses
    // trailing text, so "4x" fails rather than forcing 4 processors.
    if (end == text || *end != '\0' || n < 1 || n > 1024) {
        std::fprintf(stderr, "--cpus takes a count from 1 to 1024, not %s\n", text);
        return false;
    }
    av_cpu_force_count(static_cast<int>(n));
    return true;
}

// The benchmark measures what syncing the outputs costs.
static bool chooseDiskSync(const char* text) {
    const struct {
        const char* name;
        DiskSync how;
    } ways[] = {{"writeback", DiskSync::Writeback}, {"end", DiskSync::AtEnd}, {"none", DiskSync::None}};
    for (const auto& w : ways)
        if (std::strcmp(text, w.name) == 0) {
            setDiskSync(w.how);
            return true;
        }
    std::fprintf(stderr, "--sync takes writeback, end or none, not %s\n", text);
    return false;
}

int main(int argc, char** argv) {
    useUtf8Log();
    // Options count only as flag-value pairs before the command, and argc >= 3 makes sure the
    // value exists. "driver --cpus 2" uses up both words, drops argc to 1, and ends in usage.
    while (argc >= 3 && (std::strcmp(argv[1], "--cpus") == 0 || std::strcmp(argv[1], "--sync") == 0)) {
        const bool cpus = std::strcmp(argv[1], "--cpus") == 0;
        if (!(cpus ? forceProcessors(argv[2]) : chooseDiskSync(argv[2]))) return 2;
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) return usage();
    for (const DriverCommand* c : DriverCommand::all())
        if (std::strcmp(c->name, argv[1]) == 0) return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    return usage();
}
