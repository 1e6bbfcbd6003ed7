#pragma once
// Errors FFmpeg logs for one context (a decoder's codec context): the ones a
// decoder only logs and goes on from (a failed parity check, a concealed
// block) are counted here by the program's log callback.
#include <atomic>
#include <cstdint>

class LoggedErrors {
public:
    // Counts from now on the errors logged with `context` as their log context.
    explicit LoggedErrors(const void* context);
    ~LoggedErrors();
    LoggedErrors(const LoggedErrors&) = delete;
    LoggedErrors& operator=(const LoggedErrors&) = delete;

    int64_t count() const { return count_.load(); }

private:
    friend void noteLoggedMessage(const void* context, int level);
    const void* context_;
    std::atomic<int64_t> count_{0};
};

// Called by the log callback for every message, shown or not; any thread.
void noteLoggedMessage(const void* context, int level);
