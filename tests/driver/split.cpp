#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "driver/Command.h"
#include "driver/EncodeFiles.h"
#include "engine/rawstream/Splitting.h"
#include "platform/SameFile.h"
#include "platform/files/OutputSet.h"

namespace {

// Only a file takes OUT's name: never the input, and never a device, folder
// or FIFO (a link there is followed, as for every output).
bool outputRefused(const std::string& in, const std::string& out) {
    if (isOneOfFiles(out, {in})) {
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

// Splits IN straight into OUT's file, so the units are written once; the
// commit syncs it before it takes the name.
int run(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string in = argv[1], out = argv[2];
    if (outputRefused(in, out)) return 1;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter) return 1;
    OutputSet output;
    if (!output.open({out})) return commandFailed("split", output.failure());
    // Resolved once: a link at OUT may lead to a device or FIFO.
    if (output[0].target().isStream()) return commandFailed("split", out + " is not a file");
    if (!splitter->openForSplit(in, output[0].descriptor(), out)) return 1;
    const bool ok = splitter->split();
    splitter->close();
    if (!ok) return 1;
    if (!output.commit()) return commandFailed("split", output.failure());
    return 0;
}

const DriverCommand command("split", "IN OUT", run);

}  // namespace
