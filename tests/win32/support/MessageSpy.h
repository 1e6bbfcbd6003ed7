#pragma once
// Lets a test act on a message to a window of this process, on the window's
// own thread and before the window handles it, for the life of the spy.
#include <windows.h>

#include <functional>

class MessageSpy {
public:
    using Action = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
    MessageSpy(HWND window, Action action);
    ~MessageSpy();
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_;
    Action action_;
    WNDPROC original_ = nullptr;
};
