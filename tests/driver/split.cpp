#include <cstdio>
#include <memory>
#include <string>

#include "driver/Command.h"
#include "engine/rawstream/Splitting.h"

namespace {

// Splits IN into its temporary "~.thd" file and moves that to OUT.
int run(int argc, char** argv) {
    if (argc != 3) return 2;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter || !splitter->openForSplit(argv[1])) return 1;
    const bool ok = splitter->split();
    splitter->close();
    if (!ok) return 1;
    if (std::rename(splitter->outputPath().c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        splitter->removeOutput();
        return 1;
    }
    return 0;
}

const DriverCommand command("split", "IN OUT", run);

}  // namespace
