#pragma once
// Whether two paths name the same existing file (links and case aside), so
// that an output never truncates one of its own inputs.
#include <string>
#include <vector>

bool isSameFile(const std::string& a, const std::string& b);
// Whether path names the same existing file as one of files: an output
// that is one of its run's inputs.
bool isOneOfFiles(const std::string& path, const std::vector<std::string>& files);
