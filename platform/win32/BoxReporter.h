#pragma once
#include "platform/Reporter.h"

// Shows the core's failures as message boxes: no owner, caption "ERROR",
// stop icon, the stop beep first when asked. Safe from any Wine thread.
class BoxReporter : public Reporter {
public:
    void box(const std::string& text, bool beep) override;
};
