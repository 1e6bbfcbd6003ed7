#pragma once
#include "app/shell/ThreadObject.h"

// A job with a prepare step that reads its page on the GUI thread, reports
// its own failures and returns false to stop the Start.
class ICommand : public ThreadObject {
public:
    virtual bool prepare(HWND page) = 0;
};
