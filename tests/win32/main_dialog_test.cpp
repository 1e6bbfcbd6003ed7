/*
 * Tests the main dialog started through RunningDialog. It checks the five tab buttons (text,
 * drawable glyphs, check state), the three status bar parts, and the rectangle each page must
 * fill, computed by pageArea from a reference tab button. It also checks that the pages not shown
 * are hidden with empty window rectangles, and that OK, Cancel, Enter, Escape and file drops leave
 * the dialog running. The last test starts the built program as its own process, finds its first
 * visible window with findProcessWindow, and closes it.
 */
#include "win32/WinTest.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "resources/resource.h"
#include "app/ac3/AC3EncDialog.h"
#include "app/dts/DTSDlg.h"
#include "app/transcode/DecDialog.h"
#include "app/shell/MainDialog.h"
#include "app/about/ToolDialog.h"
#include "app/truehd/TrueHDDlg.h"
#include "win32/support/RunningDialog.h"

namespace {

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct Tab {
    int button;
    const char16_t* text;
    IDialog* (*page)();
    // The TrueHD, DTS and About entries use IDC_TAB_DEC here, so their expected area is measured
    // from the transcode button rather than their own.
    int reference;  // the tab button the page is placed below
};

// Each page accessor is a lambda, so the global page pointer is read when the test calls it, after
// the dialog has created the pages.
const Tab kTabs[] = {
    {IDC_TAB_DEC, u"转码", [] { return static_cast<IDialog*>(decPage); }, IDC_TAB_DEC},
    {IDC_TAB_AC3, u"AC3编码", [] { return static_cast<IDialog*>(ac3Page); }, IDC_TAB_AC3},
    {IDC_TAB_TRUEHD, u"Truehd编码", [] { return static_cast<IDialog*>(trueHDPage); }, IDC_TAB_DEC},
    {IDC_TAB_DTS, u"DTS编码", [] { return static_cast<IDialog*>(dtsPage); }, IDC_TAB_DEC},
    {IDC_TAB_ABOUT, u"关于", [] { return static_cast<IDialog*>(aboutPage); }, IDC_TAB_DEC},
};

// At most 255 characters are read; a failed call returns 0 and gives an empty string.
std::u16string windowText(HWND w) {
    WCHAR buffer[256];
    int n = GetWindowTextW(w, buffer, 256);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n));
}

// True when the control's font has a glyph for every character of its text
// (no empty boxes).
bool fontHasGlyphs(HWND control) {
    WCHAR text[256];
    int n = GetWindowTextW(control, text, 256);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    std::vector<WORD> glyphs(static_cast<size_t>(n));
    // With GGI_MARK_NONEXISTING_GLYPHS a character the font cannot draw gets index 0xFFFF, which
    // the loop below rejects.
    DWORD got = GetGlyphIndicesW(dc, text, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    if (got == GDI_ERROR) return false;
    for (WORD g : glyphs)
        if (g == 0xFFFF) return false;
    return true;
}

// The rectangle a page must take: below its reference tab button with the
// same margin as above it, above the status bar.
RECT pageArea(HWND dialog, int referenceTab) {
    RECT client{}, status = rectInParent(GetDlgItem(dialog, IDC_STATUS_BAR), dialog);
    GetClientRect(dialog, &client);
    RECT tab = rectInParent(GetDlgItem(dialog, referenceTab), dialog);
    // The top leaves the same gap below the button as above it: tab.top + height + tab.top. For a
    // button at top 5, bottom 25 the page starts at 2*5 + 20 = 30, five pixels below the button's
    // bottom.
    return RECT{0, 2 * tab.top + (tab.bottom - tab.top), client.right, status.top};
}

HDROP makeDrop(const WCHAR* path) {
    // Two extra characters: the path's terminator and the empty string that ends the file list.
    // GHND zero-fills the block, so the second null and the drop point (0,0) need no writing.
    const size_t chars = static_cast<size_t>(lstrlenW(path)) + 2;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(WCHAR));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset from the start of the block to the list, which sits right after the
    // structure; fWide marks it as UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    lstrcpyW(reinterpret_cast<WCHAR*>(drop + 1), path);
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

struct Finder {
    DWORD pid;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first visible top-level window owned by the process;
// TRUE keeps looking.
BOOL CALLBACK findProcessWindow(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<Finder*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == f->pid && IsWindowVisible(w)) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

TEST(MainDialog, StartsWithFiveTabsStatusBarAndTheTranscodePage) {
    RunningDialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    for (const Tab& tab : kTabs) {
        HWND button = GetDlgItem(dialog.window, tab.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(windowText(button), tab.text);
        EXPECT_TRUE(fontHasGlyphs(button)) << tab.button;
        // At start only the transcode button is checked.
        EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), tab.button == IDC_TAB_DEC ? BST_CHECKED : BST_UNCHECKED);
    }
    EXPECT_EQ(GetDlgItem(dialog.window, 1038), nullptr);

    HWND status = GetDlgItem(dialog.window, IDC_STATUS_BAR);
    ASSERT_NE(status, nullptr);
    RECT client{};
    GetClientRect(dialog.window, &client);
    int edges[8] = {};
    // SB_GETPARTS fills at most 8 right edges and returns the part count, which must be 3.
    ASSERT_EQ(SendMessageW(status, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)), 3);
    const int half = client.right / 2;
    // Part edges follow half the client width: for a client 600 wide, half is 300 and the edges
    // are 250, 600 and 900.
    EXPECT_EQ(edges[0], half - 50);
    EXPECT_EQ(edges[1], 2 * half);
    EXPECT_EQ(edges[2], 3 * half);
    RECT bar = rectInParent(status, dialog.window);
    // The status bar sits flush with the bottom of the client area.
    EXPECT_EQ(bar.bottom, client.bottom);

    const RECT area = pageArea(dialog.window, IDC_TAB_DEC);
    EXPECT_GT(area.bottom, area.top);
    for (const Tab& tab : kTabs) {
        IDialog* page = tab.page();
        ASSERT_NE(page, nullptr);
        if (tab.button == IDC_TAB_DEC) {
            EXPECT_TRUE(IsWindowVisible(page->pageWindow));
            EXPECT_TRUE(sameRect(rectInParent(page->pageWindow, dialog.window), area));
        } else {
            EXPECT_FALSE(IsWindowVisible(page->pageWindow)) << tab.button;
            RECT r{};
            GetWindowRect(page->pageWindow, &r);
            // Hidden pages are also sized to nothing, so IsRectEmpty on their screen rectangle
            // must hold.
            EXPECT_TRUE(IsRectEmpty(&r)) << tab.button;
        }
    }
    // The global currentPage tracks the page being shown.
    EXPECT_EQ(currentPage, static_cast<IDialog*>(decPage));
    EXPECT_EQ(dialog.close(), 0);
}

TEST(MainDialog, TabButtonsSwitchPagesInThePageArea) {
    RunningDialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    // Every order of presses, the visible page's own button included.
    const int presses[] = {IDC_TAB_AC3, IDC_TAB_AC3, IDC_TAB_ABOUT, IDC_TAB_DTS, IDC_TAB_TRUEHD, IDC_TAB_DEC, IDC_TAB_DTS};
    for (int pressed : presses) {
        showTab(dialog.window, pressed);
        for (const Tab& tab : kTabs) {
            HWND page = tab.page()->pageWindow;
            RECT r = rectInParent(page, dialog.window);
            if (tab.button == pressed) {
                EXPECT_TRUE(IsWindowVisible(page)) << pressed;
                // The expected area comes from the entry's reference button, so pages other than
                // AC-3 must sit below the transcode button.
                EXPECT_TRUE(sameRect(r, pageArea(dialog.window, tab.reference))) << pressed;
                EXPECT_EQ(currentPage, tab.page());
                EXPECT_EQ(SendMessageW(GetDlgItem(dialog.window, tab.button), BM_GETCHECK, 0, 0), BST_CHECKED);
            } else {
                EXPECT_FALSE(IsWindowVisible(page)) << pressed << " " << tab.button;
                GetWindowRect(page, &r);
                EXPECT_TRUE(IsRectEmpty(&r)) << pressed << " " << tab.button;
            }
        }
    }
    EXPECT_EQ(dialog.close(), 0);
}

TEST(MainDialog, EnterEscapeAndDropsDoNotCloseIt) {
    RunningDialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    // The commands are sent and return at once; the keys are posted to a tab button so they pass
    // through the dialog's message loop before ended is checked.
    SendMessageW(dialog.window, WM_COMMAND, IDOK, 0);
    SendMessageW(dialog.window, WM_COMMAND, IDCANCEL, 0);
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        PostMessageW(GetDlgItem(dialog.window, IDC_TAB_DEC), WM_KEYDOWN, key, 0);
        PostMessageW(GetDlgItem(dialog.window, IDC_TAB_DEC), WM_KEYUP, key, 0);
    }
    EXPECT_FALSE(dialog.ended(300));

    // A drop on the dialog or on the About page is ignored, and its list released.
    for (HWND target : {dialog.window, aboutPage->pageWindow}) {
        HDROP drop = makeDrop(L"Z:\\tmp\\a.wav");
        SendMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        // GlobalSize returns 0 for a freed block, so this proves the handler released the drop
        // list it was given.
        EXPECT_EQ(GlobalSize(drop), 0u);
    }
    EXPECT_FALSE(dialog.ended(0));
    EXPECT_EQ(dialog.close(), 0);
    // Closing resets the global page pointers to null.
    EXPECT_EQ(decPage, nullptr);
    EXPECT_EQ(currentPage, nullptr);
}

// The real program: the close button ends the process with exit code 0.
TEST(Program, CloseEndsTheProcessWithCodeZero) {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *(StrRChrW(path, nullptr, L'\\')) = 0;  // tests folder
    *(StrRChrW(path, nullptr, L'\\') + 1) = 0;
    // The first cut removes the test executable's name, the second cuts the tests folder after its
    // parent's backslash. For X:\b\tests\t.exe this gives X:\b\AudioTrackConverter.exe.so.
    lstrcatW(path, L"AudioTrackConverter.exe.so");
    WCHAR commandLine[MAX_PATH + 8];
    wsprintfW(commandLine, L"\"%s\" 5", path);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << GetLastError();
    Finder finder{process.dwProcessId, nullptr};
    // Polls every 50 ms for up to 15 seconds until the started process shows a window.
    const ULONGLONG end = GetTickCount64() + 15000;
    while (!finder.found && GetTickCount64() < end) {
        EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&finder));
        Sleep(50);
    }
    ASSERT_NE(finder.found, nullptr);
    // SC_CLOSE is what the title bar's close button sends.
    PostMessageW(finder.found, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    // Preset to 99 so a failed GetExitCodeProcess cannot pass as exit code 0.
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
