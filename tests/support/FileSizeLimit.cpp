/*
 * Saves the SIGXFSZ action and the file-size limit, ignores the signal and lowers the soft limit,
 * and restores the limit and then the signal action on destruction.
 */
#include "support/FileSizeLimit.h"

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &savedAction_);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit changes; the hard limit is kept as it was.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &savedAction_, nullptr);
}
