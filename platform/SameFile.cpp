#include "platform/SameFile.h"

#include <sys/stat.h>

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isOneOfFiles(const std::string& path, const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (isSameFile(path, file)) return true;
    return false;
}
