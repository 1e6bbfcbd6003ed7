/*
 * Creates the three-part status bar of the main dialog with a theme-based font. It also sets the
 * text of one part, looking the control up under IDC_STATUS_BAR on each call.
 */
#include "app/shell/StatusBar.h"

#include <commctrl.h>
extern "C" {
#include <uxtheme.h>
}
#include <vssym32.h>

#include "resources/resource.h"

namespace {

// The theme's menu font in the GB2312 character set; lives as long as the process.
HFONT statusFont() {
    // Built on the first call only, so later bars share this font; when the theme cannot be
    // opened, GetThemeSysFont with a null handle falls back to the non-themed system font.
    static HFONT font = [] {
        LOGFONTW logFont{};
        HTHEME theme = OpenThemeData(GetDesktopWindow(), L"TextStyle");
        GetThemeSysFont(theme, TMT_MENUFONT, &logFont);
        if (theme) CloseThemeData(theme);
        logFont.lfCharSet = GB2312_CHARSET;
        logFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
        return CreateFontIndirectW(&logFont);
    }();
    return font;
}

}  // namespace

HWND createStatusBar(HWND mainDialog, HINSTANCE instance) {
    HFONT font = statusFont();
    HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"   ", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_TOOLTIPS,
                               0, 0, 0, 25, mainDialog, reinterpret_cast<HMENU>(IDC_STATUS_BAR), instance, nullptr);
    if (!bar) return nullptr;
    SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    RECT client{};
    GetClientRect(mainDialog, &client);
    const int half = client.right / 2;
    // These are the right edges of the parts; example: a client 600 wide gives half 300 and edges
    // 250, 600, 900.
    int edges[3] = {half - 50, 2 * half, 3 * half};
    SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    MoveWindow(bar, 0, 0, 0, 0, TRUE);  // the control places itself at the bottom
    SendMessageW(bar, SB_SETTEXTW, kStatusProgress, reinterpret_cast<LPARAM>(L"就绪"));
    return bar;
}

void setStatusText(HWND mainDialog, int part, const WCHAR* text) {
    SendMessageW(GetDlgItem(mainDialog, IDC_STATUS_BAR), SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text));
}
