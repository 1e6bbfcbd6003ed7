/*
 * Owns the streams the PcmReader tests open, either plain files or pipes from cat over scratch
 * files, and closes each the matching way; piped_ runs in step with streams_, index for index.
 * openPcm and readAllPcm run reader calls on another thread and abort the process if one has not
 * returned after 20 s.
 */
#include "support/PcmStreams.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <stdexcept>

#include "support/StderrCapture.h"

namespace {

// A reader that loops must fail the test, not hang it.
template <typename Fn>
auto withinTimeBound(Fn fn) {
    // The call runs on its own thread; aborting on timeout avoids waiting in the future's
    // destructor for a call that never returns.
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        std::fprintf(stderr, "PCM reader call did not return within 20 s\n");
        std::abort();
    }
    return done.get();
}

}  // namespace

PcmStreams::~PcmStreams() {
    // Pipes are closed with pclose and files with fclose, chosen by the entry of piped_ at the
    // same index.
    for (size_t i = 0; i < streams_.size(); ++i) piped_[i] ? pclose(streams_[i]) : std::fclose(streams_[i]);
}

FILE* PcmStreams::file(const std::vector<uint8_t>& bytes) {
    // count_ keeps the scratch names apart: in0.wav, in1.wav and so on.
    const std::string name = dir_.file("in" + std::to_string(count_++) + ".wav");
    writeFile(name, bytes);
    return path(name);
}

FILE* PcmStreams::path(const std::string& path) {
    FILE* s = std::fopen(path.c_str(), "rb");
    if (!s) throw std::runtime_error("cannot open " + path);
    streams_.push_back(s);
    piped_.push_back(false);
    return s;
}

FILE* PcmStreams::pipe(const std::vector<uint8_t>& bytes) {
    const std::string name = dir_.file("in" + std::to_string(count_++) + ".wav");
    writeFile(name, bytes);
    // cat feeds the file through a pipe; the file name is quoted for the shell.
    FILE* s = popen(("cat '" + name + "'").c_str(), "r");
    if (!s) throw std::runtime_error("cannot start cat");
    streams_.push_back(s);
    piped_.push_back(true);
    return s;
}

PcmOpenResult openPcm(PcmReader& reader, std::vector<FILE*> streams, PcmSampleFormat format) {
    // Standard error is captured during the open and returned with its result.
    StderrCapture capture;
    const int result = withinTimeBound([&] {
        const int r = reader.open(static_cast<int32_t>(streams.size()), streams.data(), format);
        // The read-to-end flag is cleared only after a successful open.
        if (r == 0) reader.setReadToEof(0);
        return r;
    });
    return {result, capture.text()};
}

std::vector<uint8_t> readAllPcm(PcmReader& reader, int framesPerRead) {
    return withinTimeBound([&] {
        // Frame size is channels times the bytes of one sample in the read format, for example 6
        // channels of 3-byte samples give 18.
        const size_t frameBytes = static_cast<size_t>(reader.channels) * PcmFormatBytes[static_cast<int>(reader.readFormat)];
        std::vector<uint8_t> all, block(frameBytes * static_cast<size_t>(framesPerRead));
        for (;;) {
            const int n = reader.read(block.data(), framesPerRead);
            // End of data and an error both stop the loop and are not told apart.
            if (n <= 0) break;
            // Only the n frames the read delivered are appended.
            all.insert(all.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(n * frameBytes));
        }
        return all;
    });
}
