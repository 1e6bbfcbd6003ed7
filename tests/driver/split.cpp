#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/Command.h"
#include "driver/EncodeFiles.h"
#include "engine/rawstream/Splitting.h"
#include "platform/SameFile.h"

namespace {

// Only a file takes OUT's name: never the input, and never a device, folder
// or FIFO (a link there is replaced).
bool outputRefused(const std::string& in, const std::string& out) {
    if (isSameFile(in, out)) {
        commandFailed("split", "the output " + out + " is the input");
        return true;
    }
    struct stat st;
    if (::lstat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        commandFailed("split", out + " is not a file");
        return true;
    }
    return false;
}

// Splits IN into its temporary "~.thd" file, synced to disk, and moves that to OUT.
int run(int argc, char** argv) {
    if (argc != 3) return 2;
    if (outputRefused(argv[1], argv[2])) return 1;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter) return 1;
    splitter->outputNames.push_back(argv[2]);
    if (!splitter->openForSplit(argv[1])) return 1;
    const bool ok = splitter->split();
    splitter->close();
    if (!ok) return 1;
    // Again: the pass is long, and anything may have been put at OUT meanwhile.
    if (outputRefused(argv[1], argv[2])) {
        splitter->removeOutput();
        return 1;
    }
    if (std::rename(splitter->outputPath().c_str(), argv[2]) != 0) {
        commandFailed("split", "cannot rename " + splitter->outputPath() + " to " + argv[2] + ": " + std::strerror(errno));
        splitter->removeOutput();
        return 1;
    }
    return 0;
}

const DriverCommand command("split", "IN OUT", run);

}  // namespace
