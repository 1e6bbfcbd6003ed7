/*
 * Subclasses one window so that an action sees each of its messages before the window's own
 * procedure handles it. The instance is kept in a window property that the static procedure looks
 * up. The destructor restores the original procedure only when the window still exists.
 */
#include "win32/support/MessageSpy.h"

namespace {
const WCHAR kSpyProperty[] = L"TestMessageSpy";
}

MessageSpy::MessageSpy(HWND window, Action action) : window_(window), action_(std::move(action)) {
    SetPropW(window_, kSpyProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageSpy::proc)));
}

MessageSpy::~MessageSpy() {
    if (!IsWindow(window_)) return;
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    RemovePropW(window_, kSpyProperty);
}

LRESULT CALLBACK MessageSpy::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* spy = static_cast<MessageSpy*>(GetPropW(window, kSpyProperty));
    spy->action_(message, wParam, lParam);
    return CallWindowProcW(spy->original_, window, message, wParam, lParam);
}
