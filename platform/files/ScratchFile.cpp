#include "platform/files/ScratchFile.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

int createIn(const std::string& folder) {
    // O_EXCL: not even this process can give it a name later.
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
}

// The file system cannot make a file without a name (EISDIR: a kernel that
// does not know O_TMPFILE takes the folder itself).
bool unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

int createScratchFile(const std::string& folder, std::string* madeIn) {
    std::string used = folder;
    int fd = -1;
    if (!folder.empty()) fd = createIn(folder);
    if (folder.empty() || (fd < 0 && unsupported(errno))) {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        used = error ? std::string("/tmp") : temporary.string();
        fd = createIn(used);
    }
    const int saved = errno;
    if (madeIn) *madeIn = used;
    errno = saved;
    return fd;
}
