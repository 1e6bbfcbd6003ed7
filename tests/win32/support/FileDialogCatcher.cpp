/*
 * Catches this process's open and save dialogs as they are activated, records them and answers
 * each one by posting a button click. The constructor registers the instance in a global pointer
 * that the static hook reads, so only the most recently built catcher receives dialogs. The test
 * thread sets answers under the mutex while the hook records dialogs.
 */
#include "win32/support/FileDialogCatcher.h"

#include <dlgs.h>

#include <atomic>

#include "app/shell/ControlText.h"
#include "win32/support/OwnDialog.h"

namespace {

std::atomic<FileDialogCatcher*> active{nullptr};

// The file-name field: an edit (old style) or the edit inside a combo box (explorer style).
HWND fileNameField(HWND dialog) {
    // The first of the two ids present decides. A combo box yields its Edit child when it has one,
    // and otherwise the field itself.
    for (int id : {cmb13, edt1}) {
        HWND field = GetDlgItem(dialog, id);
        if (!field) continue;
        HWND edit = FindWindowExW(field, nullptr, L"Edit", nullptr);
        return edit ? edit : field;
    }
    return nullptr;
}

bool isFileDialog(HWND window) { return isOwnTopLevelDialog(window) && fileNameField(window) != nullptr; }

}  // namespace

FileDialogCatcher::FileDialogCatcher() {
    active.store(this);
    hook_ = SetWindowsHookExW(WH_CBT, hook, GetModuleHandleW(nullptr), 0);
}

FileDialogCatcher::~FileDialogCatcher() {
    if (hook_) UnhookWindowsHookEx(hook_);
    active.store(nullptr);
}

void FileDialogCatcher::answer(const std::u16string& fileName) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = fileName;
}

std::vector<CaughtFileDialog> FileDialogCatcher::dialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dialogs_;
}

void FileDialogCatcher::leaveNextOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    leaveOpen_ = true;
}

void FileDialogCatcher::cancel(const CaughtFileDialog& dialog) {
    PostMessageW(dialog.window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

bool FileDialogCatcher::waitFor(size_t n, DWORD timeoutMs) const {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    // Pumps this thread's messages while it waits, so that windows of this thread keep being
    // created and answered, and polls every 5 ms.
    while (dialogs().size() < n && GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
    return dialogs().size() >= n;
}

void FileDialogCatcher::caught(HWND dialog) {
    HWND field = fileNameField(dialog);
    std::u16string answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every caught dialog is recorded, including one left open. A leave-open request applies
        // to a single dialog and is then cleared.
        dialogs_.push_back({windowText(dialog), windowText(field), dialog, GetWindow(dialog, GW_OWNER)});
        if (leaveOpen_) {
            leaveOpen_ = false;
            return;
        }
        // Swapping takes the scripted name out, so each answer serves one dialog, and the next
        // dialog gets Cancel unless a new answer is scripted.
        answer.swap(answer_);
    }
    if (answer.empty()) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    // The clicks are posted after the lock is released, so the dialog handles them in its own loop
    // after the hook returns.
    SetWindowTextW(field, reinterpret_cast<const WCHAR*>(answer.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

LRESULT CALLBACK FileDialogCatcher::hook(int code, WPARAM wParam, LPARAM lParam) {
    FileDialogCatcher* self = active.load();
    if (code == HCBT_ACTIVATE && self) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (isFileDialog(window)) self->caught(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
