#pragma once
// Catches message boxes raised by any thread of the process (WH_CBT hook),
// records what they show and answers them from a scripted queue.
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct CaughtBox {
    HWND owner;
    std::u16string caption;
    std::u16string text;
    UINT icon;  // MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or 0
    HWND window;  // the box itself, for an answer given later
};

class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    // Answers for the next boxes, in order (IDOK, IDYES, ...). IDOK, or the
    // only button there is, when the queue is empty. kLeaveOpen leaves a box
    // open until answer() is called for it.
    void script(std::initializer_list<int> answers);
    static constexpr int kLeaveOpen = 0;
    static void answer(const CaughtBox& box, int button = IDOK);
    std::vector<CaughtBox> boxes() const;
    // Waits (pumping messages) until at least n boxes were caught.
    bool waitFor(size_t n, DWORD timeoutMs = 20000) const;

private:
    static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam);
    void caught(HWND box);

    HHOOK hook_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<CaughtBox> boxes_;
};
