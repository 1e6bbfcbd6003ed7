#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "driver/Command.h"
#include "driver/EncodeFiles.h"
#include "engine/rawstream/Splitting.h"
#include "platform/SameFile.h"
#include "platform/StagedFile.h"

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

// Splits IN straight into OUT's staged file, so the units are written once,
// then puts it in place.
int run(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string in = argv[1], out = argv[2];
    if (outputRefused(in, out)) return 1;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter) return 1;
    StagedFile staged;
    const int fd = staged.create(out);
    if (fd < 0) return commandFailed("split", staged.failure());
    if (!splitter->openForSplit(in, fd)) return 1;
    const bool ok = splitter->split();
    splitter->close();
    if (!ok) return 1;
    if (::fsync(fd) != 0) return commandFailed("split", "cannot write " + out + ": " + std::strerror(errno));
    if (!staged.close()) return commandFailed("split", staged.failure());
    // Again: the pass is long, and anything may have been put at OUT meanwhile.
    if (outputRefused(in, out)) return 1;
    if (!staged.commit()) return commandFailed("split", staged.failure());
    return 0;
}

const DriverCommand command("split", "IN OUT", run);

}  // namespace
