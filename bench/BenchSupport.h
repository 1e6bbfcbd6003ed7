#pragma once
// What every benchmark needs: running the ffmpeg command and timing.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace bench {

// Runs a shell command; its exit code, or -1 when it did not end normally.
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace bench
