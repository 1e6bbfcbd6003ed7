/*
 * Starts a job's worker thread through a start function that can be replaced. The thread runs the
 * job's run and then posts WM_JOBDONE to the page stored by start, even when run throws.
 */
#include "app/shell/ThreadObject.h"

#include "platform/Reporter.h"
#include "platform/win32/Thread.h"

ThreadObject::ThreadStart ThreadObject::threadStart = startThread;

int ThreadObject::run() { return 0; }

bool ThreadObject::start(HWND donePage) {
    donePage_ = donePage;
    threadHandle = threadStart(entry, this, &threadId);
    if (threadHandle) return true;
    reportFailure("Could not start the worker thread");
    return false;
}

DWORD WINAPI ThreadObject::entry(void* argument) {
    auto* job = static_cast<ThreadObject*>(argument);
    const HWND page = job->donePage_;
    // Stays -1 when run throws, and becomes the thread's exit code.
    int result = -1;
    try {
        result = job->run();
    } catch (...) {
        reportLine("The job ended with an unexpected error\n");
    }
    // The page may delete the job as soon as this is posted: touch nothing after it.
    PostMessageW(page, WM_JOBDONE, 0, reinterpret_cast<LPARAM>(job));
    return static_cast<DWORD>(result);
}

ThreadObject::~ThreadObject() {
    if (threadHandle) CloseHandle(threadHandle);
}
