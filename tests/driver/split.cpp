#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "driver/Command.h"
#include "driver/EncodeFiles.h"
#include "engine/rawstream/Splitting.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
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

// Copies all of the file at from into to; false on a read or write error.
bool copyAll(const std::string& from, int to) {
    uint64_t size = 0;
    const int in = openRegularFile(from, &size);
    if (in < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok) break;
    }
    ::close(in);
    return ok;
}

// Splits IN into a temporary file in OUT's folder, copies that into OUT's
// file and puts it in place: OUT may be on another file system.
int run(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string in = argv[1], out = argv[2];
    if (outputRefused(in, out)) return 1;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter) return 1;
    splitter->scratchFolder = folderOf(out);
    if (!splitter->openForSplit(in)) return 1;
    const bool ok = splitter->split();
    splitter->close();
    if (!ok) return 1;
    OutputSet output;
    if (!output.open({out})) return commandFailed("split", output.failure());
    // Resolved once: a link at OUT may lead to a device or FIFO.
    if (output[0].target().isStream()) return commandFailed("split", out + " is not a file");
    if (!copyAll(splitter->outputPath(), output[0].descriptor()))
        return commandFailed("split", "cannot write " + out + ": " + std::strerror(errno));
    if (!output.commit()) return commandFailed("split", output.failure());
    return 0;
}

const DriverCommand command("split", "IN OUT", run);

}  // namespace
