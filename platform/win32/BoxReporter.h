#pragma once
#include <windows.h>

#include "platform/Reporter.h"

// Shows the core's failures as message boxes: caption "ERROR", stop icon, the
// stop beep first when asked, owned by the program's main window once there
// is one, so that nothing else happens in it while a box is open. Safe from
// any Wine thread.
class BoxReporter : public Reporter {
public:
    void box(const std::string& text, bool beep) override;
    // The window every box is owned by; null before it exists and after it is gone.
    static void setOwner(HWND owner);
};
