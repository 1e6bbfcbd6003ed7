#pragma once
#include <windows.h>

// A top-level dialog window (class "#32770") of this process: other test
// programs share the Wine session, and their boxes and dialogs are not ours.
inline bool isOwnTopLevelDialog(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return false;
    WCHAR cls[16];
    if (!GetClassNameW(window, cls, 16) || lstrcmpW(cls, L"#32770") != 0) return false;
    return !(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
}
