#pragma once
// Catches the common open/save dialogs of this process (WH_CBT hook),
// records their title and initial file name, and answers them: OK with the
// scripted file name, or Cancel when none is scripted.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

struct CaughtFileDialog {
    std::u16string title;
    std::u16string initialName;
    HWND window;  // the dialog itself, for a dialog left open
    HWND owner;
};

class FileDialogCatcher {
public:
    FileDialogCatcher();
    ~FileDialogCatcher();
    FileDialogCatcher(const FileDialogCatcher&) = delete;
    FileDialogCatcher& operator=(const FileDialogCatcher&) = delete;

    // The file name typed into the next dialog (empty: Cancel).
    void answer(const std::u16string& fileName);
    // The next dialog stays open until cancel() is called for it.
    void leaveNextOpen();
    static void cancel(const CaughtFileDialog& dialog);
    // Waits (pumping messages) until at least n dialogs were caught.
    bool waitFor(size_t n, DWORD timeoutMs = 20000) const;
    std::vector<CaughtFileDialog> dialogs() const;

private:
    static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam);
    void caught(HWND dialog);

    HHOOK hook_ = nullptr;
    mutable std::mutex mutex_;
    std::u16string answer_;
    bool leaveOpen_ = false;
    std::vector<CaughtFileDialog> dialogs_;
};
