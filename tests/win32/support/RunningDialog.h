#pragma once
// The program's modal main dialog, run on a thread of its own so that a test
// can look at it and drive it (SendMessageW to its controls and pages).
#include <windows.h>

#include <functional>

class RunningDialog {
public:
    RunningDialog();
    ~RunningDialog();
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

    // The close button: what the dialog run returned, or -2 if it did not end.
    int close();
    bool ended(DWORD waitMs) const;
    // Runs call on the dialog's thread, from whichever message loop it is in
    // then (a box's loop too), after the messages posted before it; returns
    // at once.
    void post(std::function<void()> call);
    // Until the dialog's thread has handled everything posted so far, from
    // whichever loop it is in; false if it did not within 20 s.
    bool settle();

    HWND window = nullptr;  // null when the dialog did not come up

private:
    static DWORD WINAPI body(void* self);
    static BOOL CALLBACK found(HWND window, LPARAM self);
    static LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND helper_ = nullptr;  // a message-only window of the dialog's thread
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    int result_ = -3;
};

// Shows the page of one of the main dialog's tab buttons, as a click does.
inline void showTab(HWND mainDialog, int tabButton) { SendMessageW(GetDlgItem(mainDialog, tabButton), BM_CLICK, 0, 0); }

// A child's rectangle in its parent's client coordinates.
RECT rectInParent(HWND child, HWND parent);
