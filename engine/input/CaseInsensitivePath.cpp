/*
 * Finds a file or folder by name without regard to ASCII case. It tries the exact path first, then
 * scans the folder's entries with strcasecmp and returns the first match that stat accepts.
 */
#include "engine/input/CaseInsensitivePath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

namespace {

bool exists(const std::string& path, bool wantFolder) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (!wantFolder || S_ISDIR(st.st_mode));
}

}  // namespace

std::string findIgnoringCase(const std::string& folder, const std::string& name, bool wantFolder) {
    // An empty name, or one that contains a slash, is never looked up, so only a direct entry of
    // folder can match.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    if (exists(folder + name, wantFolder)) return folder + name;
    // An empty folder means the current directory.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!dir) return {};
    // Entries come in directory order, so among several case variants the first one read wins.
    while (const dirent* entry = readdir(dir.get())) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        const std::string path = folder + entry->d_name;
        if (exists(path, wantFolder)) return path;
    }
    return {};
}
