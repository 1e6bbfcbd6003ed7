/*
 * Opens files for reading only when fstat shows a regular file; the stream version turns reads
 * back to blocking after the check.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFile(const std::string& path, uint64_t* size) {
    // O_NONBLOCK lets opening a FIFO return at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    // The descriptor is checked itself, so the path cannot change between check and use.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    *size = uint64_t(st.st_size);
    return fd;
}

std::FILE* openRegularStream(const std::string& path) {
    uint64_t size = 0;
    const int fd = openRegularFile(path, &size);
    if (fd < 0) return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    // Reads through the stream block again, so a slow read is never taken for end of file.
    std::FILE* stream = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
    // The descriptor is closed here whenever no stream took it.
    if (!stream) ::close(fd);
    return stream;
}
