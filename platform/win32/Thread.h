#pragma once
#include <windows.h>

// Starts a Wine thread (the C runtime's thread start does not link under
// Winelib). Returns null on failure.
inline HANDLE startThread(LPTHREAD_START_ROUTINE routine, void* argument, DWORD* threadId) {
    return CreateThread(nullptr, 0, routine, argument, 0, threadId);
}
