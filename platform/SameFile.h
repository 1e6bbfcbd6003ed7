#pragma once
// Whether two paths name the same existing file (links and case aside), so
// that an output never truncates one of its own inputs.
#include <sys/stat.h>

#include <string>
#include <vector>

// Whether two files looked at are one (the same device and inode).
inline bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isSameFile(const std::string& a, const std::string& b);
// Whether path names the same existing file as one of files: an output
// that is one of its run's inputs.
bool isOneOfFiles(const std::string& path, const std::vector<std::string>& files);
