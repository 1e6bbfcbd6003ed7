#pragma once
#include <windows.h>

#include <cstdint>

// The progress window every job shows: a thin bar that paints itself with a
// centred percentage. Moved from worker and timer threads, painted at once by
// the moving thread; a lock keeps position and picture consistent.
class ProgressBar {
public:
    HINSTANCE instance = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent = nullptr;
    HFONT font = nullptr;
    COLORREF frameColor = 0;
    COLORREF backColor = 0;
    COLORREF barColor = 0;
    COLORREF barFrameColor = 0;
    COLORREF textColor = 0;
    uint64_t total = 0;  // the value that means 100 %; set before create, then through setTotal
    int barWidth = 0;
    RECT barRect{};
    RECT clientRect{};
    uint64_t position = 0;
    LOGFONTW logFont{};
    HWND window = nullptr;

    ProgressBar();
    ProgressBar* init();
    int create(HWND parent, HINSTANCE instance, int y, int width);
    void setPosition(uint64_t position);
    // A new total, taken under the lock the painting threads hold; the bar
    // starts again from 0.
    void setTotal(uint64_t total);
    void paint(HWND window);
    // Destroys the window and frees the bar.
    void destroy();

    // The caption as painted, "37%"; "0%" while the total is 0.
    void caption(WCHAR text[16]);

private:
    ~ProgressBar();
    void moveTo(uint64_t position);
    void draw(HDC target);
    CRITICAL_SECTION lock_;
};

LRESULT CALLBACK progressBarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
