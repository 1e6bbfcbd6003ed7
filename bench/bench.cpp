// Our program against the ffmpeg command doing the same work: every
// transcode kind, the split pass and the three encode pages' jobs, on
// generated 5.1 signals. Both sides run as whole processes on the same input
// file; after a warm-up the rounds alternate which side goes first.
//   bench [--seconds S] [--rounds N] [--signal music|pink|both] [--dir DIR] [--only TEXT]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Cases.h"
#include "bench/Harness.h"
#include "bench/Inputs.h"
#include "bench/Signals.h"

namespace {

namespace fs = std::filesystem;

// Defaults are 120 s of signal, 5 rounds and both signals; parse changes only the fields named on
// the command line.
struct Options {
    double seconds = 120;
    int rounds = 5;
    std::vector<Signal> signals = {Signal::Music, Signal::Pink};
    std::string dir;  // empty: a fresh folder under /tmp, removed at the end
    std::string only;
};

// Reads the arguments strictly as name/value pairs from argv[1] on. An unknown name, or a --signal
// value other than music, pink or both, makes it return false. "--signal both" leaves the list as
// it already is.
bool parse(int argc, char** argv, Options* o) {
    // The loop stops before a dangling last name, and the argc test at the end refuses it. For
    // example, "bench --rounds" has argc 2, so the loop never runs and 2 % 2 fails.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        // atof and atoi give 0 for text they cannot read. So "--seconds x" fails the 1..3600 check
        // below, and "--rounds x" fails rounds >= 1.
        if (name == "--seconds") o->seconds = std::atof(value.c_str());
        else if (name == "--rounds") o->rounds = std::atoi(value.c_str());
        else if (name == "--dir") o->dir = value;
        else if (name == "--only") o->only = value;
        else if (name == "--signal" && value == "music") o->signals = {Signal::Music};
        else if (name == "--signal" && value == "pink") o->signals = {Signal::Pink};
        else if (name != "--signal" || value != "both") return false;
    }
    // An odd argc means the program name plus whole pairs.
    return argc % 2 == 1 && o->seconds >= 1 && o->seconds <= 3600 && o->rounds >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: bench [--seconds S (1-3600, default 120)] [--rounds N (default 5)] "
                             "[--signal music|pink|both] [--dir DIR (kept)] [--only TEXT]\n");
        // Exit 2 is for bad usage; exit 1 is for failures while running.
        return 2;
    }
    // The driver is looked for two levels above this executable. For example, /x/build/bench/bench
    // gives /x/build/driver.
    const std::string driver = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "driver").string();
    const bool temporary = o.dir.empty();
    if (temporary) {
        // mkdtemp overwrites the six X's in place, so the name must be a writable array, not a
        // literal.
        char name[] = "/tmp/benchXXXXXX";
        if (!mkdtemp(name)) return 1;
        o.dir = name;
    }
    std::error_code ec;
    // Only the canonical call's error is checked. It fails when the folder does not exist, which
    // also catches a failed create_directories.
    fs::create_directories(o.dir, ec);
    o.dir = fs::canonical(o.dir, ec).string();
    if (ec) {
        std::fprintf(stderr, "cannot use %s\n", o.dir.c_str());
        return 1;
    }

    std::printf("%g s of 5.1(side) 48000 Hz 24-bit, %d rounds after a warm-up, %ld processors\n", o.seconds, o.rounds,
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("times: medians of whole-process wall time; ratio: median of the rounds' ours/ffmpeg "
                "(below 1: ours faster); MiB: largest resident set of a run;\n"
                "[sync cost] rows: ours against ours not synced, in the ffmpeg columns\n\n");
    bench::printHead();
    // Keeps each measured case with its signal name, so the commands can be listed after the
    // table.
    std::vector<std::pair<std::string, bench::Case>> ran;
    bool ok = true;
    // Each signal gets its own subfolder: its inputs go there, and an out folder holds results and
    // the stderr log.
    for (Signal signal : o.signals) {
        const std::string dir = o.dir + "/" + signalName(signal);
        fs::create_directories(dir + "/out", ec);
        bench::Inputs inputs;
        // Failing to make inputs stops every later signal. A failing case skips only that case.
        // Either one makes the exit status 1.
        if (!bench::makeInputs(signal, o.seconds, dir, driver, &inputs)) {
            std::fprintf(stderr, "could not make the %s inputs\n", signalName(signal));
            ok = false;
            break;
        }
        const bench::Harness harness(o.rounds, dir + "/out/stderr.log");
        for (const bench::Case& c : bench::benchCases(inputs, driver, dir + "/out")) {
            // --only is a plain substring match on the case name; left empty, it matches every
            // case.
            if (!o.only.empty() && c.name.find(o.only) == std::string::npos) continue;
            bench::Result r;
            if (!harness.measure(c, &r)) {
                ok = false;
                continue;
            }
            bench::printRow(signalName(signal), c.name, r);
            ran.emplace_back(signalName(signal), c);
        }
    }

    // A temporary folder is removed below, so the printed commands only stay usable with --dir.
    std::printf("\nThe commands, to repeat a run by hand%s:\n", temporary ? " (with --dir DIR the inputs are kept)" : "");
    for (const auto& [signal, c] : ran) {
        std::printf("%s: %s\n  ours:   %s\n  ffmpeg: %s\n", signal.c_str(), c.name.c_str(), bench::shellLine(c.ours).c_str(),
                    bench::shellLine(c.ffmpeg).c_str());
    }
    // A folder given with --dir is kept, inputs included.
    if (temporary) fs::remove_all(o.dir, ec);
    return ok ? 0 : 1;
}
