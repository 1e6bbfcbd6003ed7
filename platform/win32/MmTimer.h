#pragma once
#include <windows.h>

// A periodic multimedia timer. Always created with TIME_KILL_SYNCHRONOUS so
// that no callback runs once kill() has returned.
class MmTimer {
public:
    using Callback = void (*)(void* user);
    MmTimer() = default;
    ~MmTimer() { kill(); }
    MmTimer(const MmTimer&) = delete;
    MmTimer& operator=(const MmTimer&) = delete;

    bool start(UINT periodMs, Callback callback, void* user);
    void kill();
    bool running() const { return id_ != 0; }

private:
    static void CALLBACK tick(UINT, UINT, DWORD_PTR self, DWORD_PTR, DWORD_PTR);
    UINT id_ = 0;
    Callback callback_ = nullptr;
    void* user_ = nullptr;
};
