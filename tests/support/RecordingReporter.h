/*
 * Passes itself to setReporter on construction and null on destruction, so only boxes raised
 * during its lifetime are kept; box() may run on other threads, so it and boxes() share one mutex.
 */
#pragma once
// Records the boxes the core raises while it is installed.
#include <mutex>
#include <string>
#include <vector>

#include "platform/Reporter.h"

class RecordingReporter : public Reporter {
public:
    struct Box {
        std::string text;
        bool beep;
    };
    RecordingReporter() { setReporter(this); }
    ~RecordingReporter() override { setReporter(nullptr); }
    void box(const std::string& text, bool beep) override {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back({text, beep});
    }
    std::vector<Box> boxes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, so a test can read it while more boxes arrive.
        return boxes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
};
