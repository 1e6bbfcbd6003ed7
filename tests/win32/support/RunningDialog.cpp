/*
 * Runs the program's main dialog on a thread of its own and lets the test thread reach it. That
 * thread first makes a message-only helper window, whose kCall messages carry heap-held calls that
 * run in whichever message loop is pumping then. close and the destructor end the run with the
 * close command and wait for the thread.
 */
#include "win32/support/RunningDialog.h"

#include "app/shell/MainDialog.h"

RunningDialog::RunningDialog() {
    // The thread id limits the window search below to this thread's windows.
    thread_ = CreateThread(nullptr, 0, body, this, 0, &threadId_);
    const ULONGLONG end = GetTickCount64() + 10000;
    // If no visible dialog appears within 10 s, window stays null.
    while (!window && GetTickCount64() < end) {
        EnumThreadWindows(threadId_, found, reinterpret_cast<LPARAM>(this));
        Sleep(10);
    }
}

RunningDialog::~RunningDialog() {
    // A thread that has already ended gets no close command; only its handle is released.
    if (WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT) close();
    CloseHandle(thread_);
}

int RunningDialog::close() {
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    // If the thread does not end within 5 s, close returns -2; result_ keeps -3 until body stores
    // the dialog's return.
    if (WaitForSingleObject(thread_, 5000) != WAIT_OBJECT_0) return -2;
    return result_;
}

bool RunningDialog::ended(DWORD waitMs) const { return WaitForSingleObject(thread_, waitMs) == WAIT_OBJECT_0; }

namespace {
constexpr UINT kCall = WM_APP + 1;
}

void RunningDialog::post(std::function<void()> call) {
    // The call is moved to the heap, and helperProc deletes it after running it.
    PostMessageW(helper_, kCall, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(call))));
}

bool RunningDialog::settle() {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    post([done] { SetEvent(done); });
    // Posted messages are taken in order, so the event is set only after everything posted before
    // it has been handled.
    const bool ok = WaitForSingleObject(done, 20000) == WAIT_OBJECT_0;
    CloseHandle(done);
    return ok;
}

LRESULT CALLBACK RunningDialog::helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kCall) return DefWindowProcW(window, message, wParam, lParam);
    auto* call = reinterpret_cast<std::function<void()>*>(lParam);
    (*call)();
    delete call;
    return 0;
}

DWORD WINAPI RunningDialog::body(void* self) {
    auto* d = static_cast<RunningDialog*>(self);
    WNDCLASSW helperClass{};
    helperClass.lpfnWndProc = helperProc;
    helperClass.hInstance = GetModuleHandleW(nullptr);
    helperClass.lpszClassName = L"RunningDialogHelper";
    RegisterClassW(&helperClass);
    d->helper_ = CreateWindowExW(0, L"RunningDialogHelper", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // Blocks until the main dialog ends, and its return is what close reports.
    d->result_ = runMainDialog(GetModuleHandleW(nullptr), 7);
    DestroyWindow(d->helper_);
    return 0;
}

BOOL CALLBACK RunningDialog::found(HWND w, LPARAM self) {
    WCHAR cls[16];
    GetClassNameW(w, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(w)) {
        // The first visible dialog found ends the enumeration.
        reinterpret_cast<RunningDialog*>(self)->window = w;
        return FALSE;
    }
    return TRUE;
}

RECT rectInParent(HWND child, HWND parent) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}
