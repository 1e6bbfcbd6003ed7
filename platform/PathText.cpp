#include "platform/PathText.h"

#include <strings.h>

namespace {

size_t extensionStart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

}  // namespace

std::string fileExtension(const std::string& path) {
    const size_t dot = extensionStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string withoutExtension(const std::string& path) { return path.substr(0, extensionStart(path)); }

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
