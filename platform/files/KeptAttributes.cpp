#include "platform/files/KeptAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/PathText.h"
#include "platform/SameFile.h"

namespace {

bool kept(const std::string& attribute) {
    return attribute == "system.posix_acl_access" || attribute.rfind("user.", 0) == 0 ||
           attribute.rfind("security.", 0) == 0;
}

// A list or value read whole: one that grew between the size asked and the
// read is read again.
template <typename Read>
bool readWhole(Read read, std::vector<char>* into) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        into->resize(static_cast<size_t>(size));
        const ssize_t got = read(into->data(), into->size());
        if (got >= 0) {
            into->resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

bool unsupported(int error) { return error == ENOTSUP || error == ENODATA; }

}  // namespace

std::string copyKeptAttributes(int folder, const std::string& name, const struct stat& checked, int fd) {
    // Read by a path through /proc: a file the user may write but not read
    // cannot be opened for it, and an O_PATH descriptor takes no attribute calls.
    const int at = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) return std::string("its attributes (") + std::strerror(errno) + ")";
    struct stat st;
    std::string lost;
    const std::string path = descriptorPath(at);
    std::vector<char> names;
    if (fstat(at, &st) != 0 || !sameFile(st, checked)) {
        lost = "its attributes (it was replaced meanwhile)";
    } else if (!readWhole([&](char* to, size_t size) { return ::listxattr(path.c_str(), to, size); }, &names)) {
        if (!unsupported(errno)) lost = std::string("its attributes (") + std::strerror(errno) + ")";
    } else {
        for (size_t offset = 0; offset < names.size();) {
            const std::string attribute(names.data() + offset);
            offset += attribute.size() + 1;
            if (!kept(attribute)) continue;
            std::vector<char> value;
            const bool read = readWhole(
                [&](char* to, size_t size) { return ::getxattr(path.c_str(), attribute.c_str(), to, size); }, &value);
            if (read && ::fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) == 0) continue;
            if (!read && errno == ENODATA) continue;  // gone meanwhile
            lost += (lost.empty() ? "" : ", ") + attribute + " (" + std::strerror(errno) + ")";
        }
    }
    ::close(at);
    return lost;
}
