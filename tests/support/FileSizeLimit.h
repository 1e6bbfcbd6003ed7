#pragma once
// A full disk for regular files: while one of these lives, a write past
// `bytes` fails (EFBIG) instead of raising SIGXFSZ. Only one at a time.
#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_{};
};
