#pragma once
// Driving the DTS and TrueHD pages the way a user does, from the test thread.
#include <windows.h>

#include <string>
#include <vector>

#include "app/encode/ChannelRowsPage.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/MessageBoxCatcher.h"
#include "win32/support/RunningDialog.h"

inline POINT centreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A file dropped from the shell at a point of the page.
inline void dropAt(ChannelRowsPage* page, const std::string& unixPath, POINT at) {
    HDROP drop = makeDropAt(w(windowsPath(unixPath)), at);
    dropAsUser(page->pageWindow, drop);
}

inline void dropOnRow(ChannelRowsPage* page, int row, const std::string& unixPath) {
    dropAt(page, unixPath, centreOf(page->rows[row].dropRect));
}

inline void click(ChannelRowsPage* page, int id) { SendMessageW(GetDlgItem(page->pageWindow, id), BM_CLICK, 0, 0); }
inline bool enabled(ChannelRowsPage* page, int id) { return IsWindowEnabled(GetDlgItem(page->pageWindow, id)) != FALSE; }
inline std::u16string text(ChannelRowsPage* page, int id) { return windowText(GetDlgItem(page->pageWindow, id)); }
inline void setText(ChannelRowsPage* page, int id, const std::u16string& value) {
    SendMessageW(GetDlgItem(page->pageWindow, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w(value)));
}
inline std::u16string comboText(ChannelRowsPage* page, int id, int index) {
    WCHAR buffer[256] = {};
    SendDlgItemMessageW(page->pageWindow, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return reinterpret_cast<const char16_t*>(buffer);
}
inline int comboSelection(ChannelRowsPage* page, int id) {
    return static_cast<int>(SendDlgItemMessageW(page->pageWindow, id, CB_GETCURSEL, 0, 0));
}
// What the user does to pick another entry: select it, then the notification.
inline void chooseComboRow(ChannelRowsPage* page, int id, int index) {
    SendDlgItemMessageW(page->pageWindow, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(page->pageWindow, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(GetDlgItem(page->pageWindow, id)));
}
inline std::u16string statusText(HWND mainDialog, int part) {
    WCHAR buffer[256] = {};
    SendMessageW(GetDlgItem(mainDialog, 1026), SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
    return reinterpret_cast<const char16_t*>(buffer);
}

// The tone of each row's file: FL FR FC LFE SL SR.
const double kRowToneHz[kChannelRows] = {1000, 2300, 3700, 60, 5100, 6900};

// The main dialog with boxes caught, and a scratch folder for the row files.
class RowsPageTest : public testing::Test {
protected:
    // One tone file per row, `seconds` long, into rowFiles.
    void makeRows(double seconds) {
        for (int r = 0; r < kChannelRows; ++r) {
            rowFiles.push_back(dir.file("row" + std::to_string(r) + ".wav"));
            ASSERT_TRUE(makeToneWav(rowFiles.back(), kRowToneHz[r], seconds));
        }
    }

    MessageBoxCatcher catcher;
    RunningDialog dialog;
    UnixDir dir;
    std::vector<std::string> rowFiles;
};
