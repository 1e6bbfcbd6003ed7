#pragma once
// Whether two paths name the same existing file (links and case aside), so
// that an output never truncates one of its own inputs.
#include <string>

bool isSameFile(const std::string& a, const std::string& b);
// Whether two paths are one name in one existing folder, whether or not a
// file has that name yet (the folder may be spelled two ways).
bool isSameEntry(const std::string& a, const std::string& b);
