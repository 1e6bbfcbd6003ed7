/*
 * Compares two paths by the device and inode stat reports after following links; a path stat
 * cannot read matches nothing.
 */
#include "platform/SameFile.h"

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sameFile(sa, sb);
}

bool isOneOfFiles(const std::string& path, const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (isSameFile(path, file)) return true;
    return false;
}
