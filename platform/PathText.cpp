/*
 * Splits UTF-8 Unix paths as plain text, with no access to the file system. An extension counts
 * only when its dot is in the last part of the path. withNamesOf scans the text one position at a
 * time and replaces the longest path that starts at each position.
 */
#include "platform/PathText.h"

#include <strings.h>

#include <algorithm>

namespace {

size_t extensionStart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot in a folder name is no extension: "a.b/c" has none. A dot starting the file name
    // counts: "dir/.rc" gives ".rc".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

}  // namespace

std::string fileExtension(const std::string& path) {
    const size_t dot = extensionStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

// With no extension the start is npos, and substr(0, npos) gives the whole path.
std::string withoutExtension(const std::string& path) { return path.substr(0, extensionStart(path)); }

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "x" gives ".", "/x" gives "/", "a/b/c" gives "a/b".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string withNamesOf(const std::string& text, std::vector<std::string> paths,
                        const std::function<std::string(const std::string&)>& nameOf) {
    // An empty path would match at every position without moving it forward, so empty paths are
    // dropped.
    paths.erase(std::remove(paths.begin(), paths.end(), std::string()), paths.end());
    // Longest first: with "/a/b" and "/a/b.wav", the text "/a/b.wav" is replaced whole. Two paths
    // of equal length cannot both match at one position, so their order does not matter.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string named;
    for (size_t at = 0; at < text.size();) {
        const auto found = std::find_if(paths.begin(), paths.end(),
                                        [&](const std::string& path) { return text.compare(at, path.size(), path) == 0; });
        if (found == paths.end()) {
            // With no path matching here, one byte is copied and the scan moves on by one.
            named += text[at++];
            continue;
        }
        named += nameOf(*found);
        at += found->size();
    }
    return named;
}
