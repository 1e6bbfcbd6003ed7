/*
 * Points descriptor 2 at an unlinked temporary file for the object's lifetime, puts the saved
 * descriptor back at the end, and reads the file back on demand.
 */
#include "support/StderrCapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

StderrCapture::StderrCapture() {
    char name[] = "/tmp/stderrXXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) throw std::runtime_error("mkstemp failed");
    unlink(name);
    // Flushed first so text stdio buffered earlier still goes to the old stderr.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(file_);
}

std::string StderrCapture::text() {
    std::fflush(stderr);
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
        // pread leaves the file offset alone; that offset is shared with descriptor 2, so later
        // writes still land at the end.
        const ssize_t n = pread(file_, buf, sizeof buf, at);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return out;
}
