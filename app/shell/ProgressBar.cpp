/*
 * Draws a self-painting progress window. create registers the window class once and places a
 * 15-pixel-high child of the parent. setTotal and setPosition move the bar under a critical
 * section and redraw it at once through a window DC, and WM_PAINT redraws the same picture. The
 * window procedure finds the object through GWLP_USERDATA, which WM_CREATE fills from the pointer
 * passed to CreateWindowExW. Objects are made with new, reset by init and freed only through
 * destroy, since the destructor is private.
 */
#include "app/shell/ProgressBar.h"

namespace {

const WCHAR kClassName[] = L"progressbardraw_class";

// Holds the critical section for the life of a scope, so every return leaves it, early returns
// included.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
    ~Locked() { LeaveCriticalSection(lock_); }

private:
    CRITICAL_SECTION* lock_;
};

// "37%"; "0%" while the total is 0.
void percentText(WCHAR text[16], uint64_t position, uint64_t total) {
    // Example: position 37 of total 100 gives 37 * 100 / 100 = 37, printed as "37%"; the division
    // truncates, so 199 of 200 shows 99%.
    wsprintfW(text, L"%d%%", static_cast<int>(total ? position * 100 / total : 0));
}

}  // namespace

ProgressBar::ProgressBar() {
    InitializeCriticalSection(&lock_);
    init();
}

ProgressBar::~ProgressBar() { DeleteCriticalSection(&lock_); }

// Resets every field and returns this, so that new ProgressBar()->init() can be chained; total is
// 100 until the caller sets it.
ProgressBar* ProgressBar::init() {
    instance = nullptr;
    x = y = width = height = 0;
    parent = nullptr;
    window = nullptr;
    frameColor = RGB(205, 205, 205);
    backColor = RGB(228, 228, 228);
    barColor = RGB(110, 170, 255);
    barFrameColor = RGB(70, 140, 230);
    textColor = RGB(100, 100, 100);
    total = 100;
    barWidth = 0;
    position = 0;
    return this;
}

int ProgressBar::create(HWND parentWindow, HINSTANCE inst, int top, int barWidthPixels) {
    instance = inst;
    parent = parentWindow;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    // The class is registered only when this instance does not know it yet, so a second bar reuses
    // it; its background brush is borrowed from the parent's class.
    if (!GetClassInfoExW(instance, kClassName, &cls)) {
        cls = WNDCLASSEXW{};
        cls.cbSize = sizeof(cls);
        cls.style = CS_HREDRAW | CS_VREDRAW;
        cls.lpfnWndProc = progressBarWndProc;
        cls.hInstance = instance;
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        cls.hbrBackground = reinterpret_cast<HBRUSH>(GetClassLongPtrW(parent, GCLP_HBRBACKGROUND));
        cls.lpszClassName = kClassName;
        RegisterClassExW(&cls);
    }
    RECT parentClient{};
    if (!GetClientRect(parent, &parentClient)) return 0;
    width = barWidthPixels;
    height = 15;
    x = 1;
    y = top;
    // this goes out as the creation parameter that WM_CREATE stores; without WS_VISIBLE the window
    // shows only after the font and bar rectangle below are set.
    window = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kClassName, L"0%",
                             WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, width, height, parent, nullptr,
                             instance, this);
    if (!window) return 0;
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
    logFont.lfHeight = 18;
    lstrcpynW(logFont.lfFaceName, L"微软雅黑", LF_FACESIZE);
    font = CreateFontIndirectW(&logFont);
    GetClientRect(window, &clientRect);
    barRect = clientRect;
    barRect.right = 0;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return 1;
}

void ProgressBar::setPosition(uint64_t p) {
    Locked locked(&lock_);
    // A position beyond total is dropped, and the bar stays where it was.
    if (p > total) return;
    moveTo(p);
}

void ProgressBar::setTotal(uint64_t newTotal) {
    Locked locked(&lock_);
    total = newTotal;
    moveTo(0);
}

// Called with the lock held.
void ProgressBar::moveTo(uint64_t p) {
    // Example: width 400, total 200 and p 50 give 400 * 50 / 200 = 100 pixels; a total of 0 gives
    // an empty bar and no division.
    barWidth = total ? static_cast<int>(static_cast<uint64_t>(width) * p / total) : 0;
    position = p;
    barRect.right = barWidth;
    if (HDC dc = GetWindowDC(window)) {
        draw(dc);
        ReleaseDC(window, dc);
    }
}

void ProgressBar::paint(HWND target) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(target, &ps);
    {
        Locked locked(&lock_);
        draw(dc);
    }
    EndPaint(target, &ps);
}

void ProgressBar::caption(WCHAR text[16]) {
    Locked locked(&lock_);
    percentText(text, position, total);
}

// Called with the lock held.
void ProgressBar::draw(HDC target) {
    RECT client{};
    GetClientRect(window, &client);
    // Everything is drawn into a memory bitmap first and copied in one BitBlt, so the window never
    // shows a half-drawn picture.
    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, textColor);
    HGDIOBJ oldFont = SelectObject(memory, font);

    HBRUSH frame = CreateSolidBrush(frameColor);
    HBRUSH bar = CreateSolidBrush(barColor);
    HBRUSH back = CreateSolidBrush(backColor);
    HBRUSH barFrame = CreateSolidBrush(barFrameColor);
    FillRect(memory, &client, back);
    FrameRect(memory, &client, frame);
    FillRect(memory, &barRect, bar);
    FrameRect(memory, &barRect, barFrame);

    WCHAR text[16];
    percentText(text, position, total);
    DrawTextW(memory, text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(frame);
    DeleteObject(bar);
    DeleteObject(back);
    DeleteObject(barFrame);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// The font and the window go before the object frees itself; the pointer must not be used after
// this call.
void ProgressBar::destroy() {
    if (font) DeleteObject(font);
    if (window) DestroyWindow(window);
    delete this;
}

LRESULT CALLBACK progressBarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    // Messages that arrive before WM_CREATE find no pointer and go to DefWindowProcW.
    auto* bar = reinterpret_cast<ProgressBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (bar) {
        if (message == WM_DESTROY) return 0;
        if (message == WM_PAINT) {
            bar->paint(window);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
