#include "platform/SameFile.h"

#include <sys/stat.h>

#include "platform/PathText.h"

namespace {

// The folder part and the name part of a path.
void splitPath(const std::string& path, std::string* folder, std::string* name) {
    const size_t slash = path.rfind('/');
    *folder = folderOf(path);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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

bool isSameEntry(const std::string& a, const std::string& b) {
    std::string folderA, nameA, folderB, nameB;
    splitPath(a, &folderA, &nameA);
    splitPath(b, &folderB, &nameB);
    return !nameA.empty() && nameA == nameB && isSameFile(folderA, folderB);
}
