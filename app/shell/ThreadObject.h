#pragma once
#include <windows.h>

// Posted to a page when its job has ended: wParam 0, lParam the job.
constexpr UINT WM_JOBDONE = WM_USER + 100;

// Base of every job. A page creates the job, prepares it on the GUI thread
// and starts it; the worker runs run() and the base then posts WM_JOBDONE to
// the page, on every path. run() itself must not post it, and must kill its
// timers before it returns.
class ThreadObject {
public:
    HANDLE threadHandle = nullptr;
    DWORD threadId = 0;

    virtual int run();

    // Starts the worker; WM_JOBDONE will go to donePage. When the thread
    // cannot be started the failure is reported, nothing is posted, and the
    // page gets its controls back and deletes the job itself.
    bool start(HWND donePage);

    static DWORD WINAPI entry(void* job);

    // Not virtual: each page deletes its job through the job's own class.
    ~ThreadObject();

    // How threads are started; tests replace it to simulate a failure.
    using ThreadStart = HANDLE (*)(LPTHREAD_START_ROUTINE, void*, DWORD*);
    static ThreadStart threadStart;

private:
    HWND donePage_ = nullptr;
};
