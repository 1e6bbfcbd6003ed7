#include <cstdio>
#include <memory>

#include "driver/Command.h"
#include "engine/rawstream/Splitting.h"

namespace {

// Prints the kind the probe finds in the first 384000 bytes of FILE.
int run(int argc, char** argv) {
    if (argc != 2) return 2;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter) return 1;
    splitter->openForProbe(argv[1], 2);
    std::printf("kind=%d\n", int(splitter->probe()));
    return 0;
}

const DriverCommand command("probe", "FILE", run);

}  // namespace
