#include <cstdio>

#include "driver/Command.h"
#include "engine/input/MplsPlaylist.h"

namespace {

// Prints the clip paths of a playlist, one a line, after the reader's notes.
int run(int argc, char** argv) {
    if (argc != 2) return 2;
    MplsPlaylist playlist;
    const bool ok = playlist.open(argv[1]);
    std::printf("\n");
    if (!ok) return 1;
    for (int i = 0; i < playlist.itemCount(); ++i) std::printf("%s\n", playlist.clipPaths[i].c_str());
    return 0;
}

const DriverCommand command("mpls", "FILE", run);

}  // namespace
