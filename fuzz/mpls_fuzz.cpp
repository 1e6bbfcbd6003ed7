// The playlist reader over any bytes, on a disc whose STREAM folder holds
// the clips the seeds name.
#include <sys/stat.h>

#include <cstdio>

#include "engine/input/MplsPlaylist.h"
#include "fuzz/FuzzFiles.h"

namespace {

std::string playlistPath() {
    const std::string bdmv = fuzzFolder() + "/BDMV";
    for (const std::string& d : {bdmv, bdmv + "/PLAYLIST", bdmv + "/STREAM"}) mkdir(d.c_str(), 0755);
    for (const char* clip : {"00001.m2ts", "00002.m2ts", "00003.m2ts"}) {
        std::FILE* f = std::fopen((bdmv + "/STREAM/" + clip).c_str(), "wb");
        if (f) std::fclose(f);
    }
    return bdmv + "/PLAYLIST/00000.mpls";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        quietCore();
        return playlistPath();
    }();
    if (!writeBytes(path, data, size)) return 0;
    MplsPlaylist playlist;
    if (playlist.open(path))
        for (int i = 0; i < playlist.itemCount(); ++i)
            if (playlist.clipPaths[i].empty()) __builtin_trap();
    return 0;
}
