#pragma once
// Tells whether a callee already showed a box, so that a silent failure can
// get a message of its own without doubling one that was shown.
#include <atomic>

#include "platform/Reporter.h"

class BoxWatch : public Reporter {
public:
    BoxWatch() : next_(reporter()) { setReporter(this); }
    ~BoxWatch() override { setReporter(&next_); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    void box(const std::string& text, bool beep) override {
        shown_ = true;
        next_.box(text, beep);
    }
    bool shown() const { return shown_; }

private:
    Reporter& next_;
    std::atomic<bool> shown_{false};
};
