/*
 * Routes failure reports: lines go to FFmpeg's logger at error level, and boxes go to the
 * installed Reporter or, by default, to standard error. Each thread counts the boxes it raised.
 */
#include "platform/Reporter.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace {

class StderrReporter : public Reporter {
public:
    void box(const std::string& text, bool) override {
        std::fprintf(stderr, "ERROR: %s\n", text.c_str());
        std::fflush(stderr);
    }
};

StderrReporter defaultReporter;
// One count per thread, so a caller sees only the boxes its own callees raised.
thread_local unsigned long boxesRaised = 0;
// Atomic, so a reporter installed on one thread is the one other threads load.
std::atomic<Reporter*> current{&defaultReporter};

}  // namespace

void setReporter(Reporter* r) { current.store(r ? r : &defaultReporter); }

Reporter& reporter() { return *current.load(); }

void reportLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Logged with no context object.
    av_vlog(nullptr, AV_LOG_ERROR, format, args);
    va_end(args);
}

void reportBox(const std::string& text, bool beep) {
    // Counted before the sink runs.
    ++boxesRaised;
    reporter().box(text, beep);
}

unsigned long boxesRaisedByThisThread() { return boxesRaised; }

void reportFailure(const std::string& sentence, bool beep) {
    reportLine("%s\n", sentence.c_str());
    reportBox(sentence + "!", beep);
}
