#include "fuzz/FuzzFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/Reporter.h"

namespace {

class SilentReporter : public Reporter {
public:
    void box(const std::string&, bool) override {}
};

}  // namespace

const std::string& fuzzFolder() {
    // Never destroyed: the exit handler that removes the folder still reads it.
    static const std::string* folder = [] {
        // In memory where there is a tmpfs: the split pass syncs its file.
        auto* made = new std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/atc-fuzz-XXXXXX" : "/tmp/atc-fuzz-XXXXXX");
        if (!mkdtemp(made->data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(*folder); });
        return made;
    }();
    return *folder;
}

bool writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

void quietCore() {
    static SilentReporter silent;
    setReporter(&silent);
    av_log_set_level(AV_LOG_QUIET);
}
