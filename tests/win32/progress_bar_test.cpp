/*
 * Tests ProgressBar, each instance built with init() and create() on a plain popup host and
 * released with destroy(). Caption and filled width must follow position over total, including a
 * total of 0 and totals of tens of gigabytes, and the screen pixels must match. A new bar has
 * fixed defaults, a position past the total is ignored, and a second bar reuses the window class.
 * Two threads call setPosition while the main thread repaints, and the bar must reach a consistent
 * end state.
 */
#include "win32/WinTest.h"

#include <string>

#include "platform/win32/Thread.h"
#include "app/shell/ProgressBar.h"

namespace {

// A plain top-level window to hold the bars.
class Host {
public:
    Host() {
        window = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 420, 60, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    ~Host() { DestroyWindow(window); }
    HWND window;
};

std::u16string captionOf(ProgressBar* bar) {
    WCHAR text[16];
    bar->caption(text);
    // The caption fills a 16-character buffer; the returned string ends at its first null.
    return reinterpret_cast<const char16_t*>(text);
}

COLORREF pixel(HWND window, int x, int y) {
    HDC dc = GetWindowDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

DWORD WINAPI mover(void* arg) {
    auto* bar = static_cast<ProgressBar*>(arg);
    // Each thread walks every position from 0 to 1000 inclusive.
    for (uint64_t p = 0; p <= 1000; ++p) bar->setPosition(p);
    return 0;
}

}  // namespace

TEST(ProgressBar, CaptionAndFillFollowPositionAndTotal) {
    Host host;
    // Expected values round down: 1 of 3 is 33% and 133 of 400 pixels, 999 of 1000 is 99% and 399
    // pixels; a total of 0 gives 0% and no fill.
    struct Case {
        uint64_t total, position;
        const char16_t* caption;
        int barWidth;  // of 400 pixels
    } cases[] = {
        {100, 0, u"0%", 0},          {100, 37, u"37%", 148},     {100, 100, u"100%", 400},
        {1000, 999, u"99%", 399},    {0, 0, u"0%", 0},           {3, 1, u"33%", 133},
        // Sizes of real inputs: tens of gigabytes must not overflow.
        {60000000000ull, 30000000000ull, u"50%", 200},
    };
    for (const Case& c : cases) {
        ProgressBar* bar = (new ProgressBar())->init();
        bar->total = c.total;
        ASSERT_EQ(bar->create(host.window, GetModuleHandleW(nullptr), 20, 400), 1);
        bar->setPosition(c.position);
        EXPECT_EQ(captionOf(bar), c.caption) << c.total << "/" << c.position;
        EXPECT_EQ(bar->barWidth, c.barWidth) << c.total << "/" << c.position;
        EXPECT_EQ(bar->barRect.right, c.barWidth);
        // What is on screen: the filled part up to barWidth, the background after it.
        // (Columns away from the centred caption.)
        for (int column : {3, c.barWidth - 3, c.barWidth + 3, 396}) {
            // Skips columns at the bar's edges and 161 to 239, where the centred caption is drawn.
            // With barWidth 0 the column at -3 is skipped and 3 and 396 must show the background.
            if (column < 1 || column > 398 || (column > 160 && column < 240)) continue;
            EXPECT_EQ(pixel(bar->window, column, 7), column < c.barWidth ? bar->barColor : bar->backColor)
                << c.total << "/" << c.position << " at " << column;
        }
        bar->destroy();
    }
}

TEST(ProgressBar, NewBarIsEmptyAndAPositionPastTheTotalChangesNothing) {
    Host host;
    ProgressBar* first = (new ProgressBar())->init();
    ASSERT_EQ(first->create(host.window, GetModuleHandleW(nullptr), 0, 400), 1);
    // Defaults the test relies on: 15 pixels high, starting at x 1.
    EXPECT_EQ(first->height, 15);
    EXPECT_EQ(first->x, 1);
    EXPECT_EQ(captionOf(first), u"0%");
    EXPECT_EQ(first->barWidth, 0);
    first->setPosition(40);
    // 40 shows as 40%, so the default total is 100; 101 lies past it and must leave position and
    // caption as they were.
    first->setPosition(101);
    EXPECT_EQ(first->position, 40u);
    EXPECT_EQ(captionOf(first), u"40%");
    // A second bar at the same time reuses the registered class.
    ProgressBar* second = (new ProgressBar())->init();
    ASSERT_EQ(second->create(host.window, GetModuleHandleW(nullptr), 30, 400), 1);
    WCHAR cls[64];
    GetClassNameW(second->window, cls, 64);
    EXPECT_EQ(lstrcmpW(cls, L"progressbardraw_class"), 0);
    second->destroy();
    first->destroy();
}

TEST(ProgressBar, MovesFromSeveralThreadsWhilePainting) {
    Host host;
    ProgressBar* bar = (new ProgressBar())->init();
    bar->total = 1000;
    ASSERT_EQ(bar->create(host.window, GetModuleHandleW(nullptr), 0, 400), 1);
    DWORD id;
    HANDLE threads[2] = {startThread(mover, bar, &id), startThread(mover, bar, &id)};
    // Fifty forced, synchronous repaints run while the two threads move the bar.
    for (int i = 0; i < 50; ++i) {
        InvalidateRect(bar->window, nullptr, FALSE);
        UpdateWindow(bar->window);
    }
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 10000), WAIT_OBJECT_0);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    // A last move from the main thread gives a known end state whatever order the threads finished
    // in.
    bar->setPosition(1000);
    EXPECT_EQ(captionOf(bar), u"100%");
    EXPECT_EQ(bar->barWidth, 400);
    bar->destroy();
}
