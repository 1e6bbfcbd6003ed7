#pragma once
// Collects what the code under test writes to standard error while it lives.
#include <string>

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Everything written so far.
    std::string text();

private:
    int saved_ = -1;
    int file_ = -1;
};
