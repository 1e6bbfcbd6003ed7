#include "win32/WinTest.h"

#include <string>
#include <vector>

#include "app/dts/DTSDlg.h"
#include "app/shell/ControlText.h"
#include "app/shell/MainDialog.h"
#include "app/truehd/TrueHDDlg.h"
#include "resources/dts_page_ids.h"
#include "resources/truehd_page_ids.h"
#include "win32/support/RunningDialog.h"

namespace {

// A control of the DTS or TrueHD page template and where it stands, in
// dialog units. Found by its text when it has one here, else by its id. A
// width or height of 0 is not checked (a combo's window is as high as its
// edit field, not as its template height).
struct Placed {
    const char16_t* text;
    int id;
    int x, y, width, height;
};

struct TextSearch {
    std::u16string text;
    HWND found;
};

// Only statics and buttons (the group box is one) are found by text.
BOOL CALLBACK matchText(HWND child, LPARAM p) {
    auto* search = reinterpret_cast<TextSearch*>(p);
    WCHAR kind[16] = {};
    GetClassNameW(child, kind, 16);
    if (lstrcmpiW(kind, L"Static") != 0 && lstrcmpiW(kind, L"Button") != 0) return TRUE;
    if (windowText(child) != search->text) return TRUE;
    search->found = child;
    return FALSE;
}

HWND findControl(const ChannelRowsPage* page, const Placed& c) {
    if (!c.text) return GetDlgItem(page->pageWindow, c.id);
    TextSearch search{c.text, nullptr};
    EnumChildWindows(page->pageWindow, matchText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The controls outside the rows, per page.
struct PageIds {
    int layoutCombo, layoutWidth, lfeLabel, output, chooser, clear, cancel, start;
};
const PageIds kDtsIds = {IDC_DTS_LAYOUT, 217, IDC_DTS_LFE_LABEL, IDC_DTS_OUTPUT, IDC_DTS_OUTPUT_CHOOSE,
                         IDC_DTS_CLEAR, IDC_DTS_CANCEL, IDC_DTS_START};
const PageIds kTrueHDIds = {IDC_THD_LAYOUT, 344, IDC_THD_LFE_LABEL, IDC_THD_OUTPUT, IDC_THD_OUTPUT_CHOOSE,
                            IDC_THD_CLEAR, IDC_THD_CANCEL, IDC_THD_START};

const char16_t* const kHeadings[] = {u"CH", u"Bits", u"kHz", u"时长"};

std::vector<Placed> pageControls(const PageIds& ids) {
    std::vector<Placed> all = {
        {u"声道布局：", 0, 10, 9, 0, 0},
        {nullptr, ids.layoutCombo, 45, 8, ids.layoutWidth, 0},
        {u"", 0, 10, 23, 379, 145},  // the group box around the rows
        {u"输入文件", 0, 113, 33, 0, 0},
        {kHeadings[0], 0, 215, 33, 0, 0},
        {kHeadings[1], 0, 242, 33, 0, 0},
        {kHeadings[2], 0, 273, 33, 0, 0},
        {kHeadings[3], 0, 312, 33, 0, 0},
        {u"输出文件：", 0, 11, 178, 0, 0},
        {nullptr, ids.output, 45, 176, 300, 13},
        {nullptr, ids.chooser, 356, 176, 19, 12},
        {nullptr, ids.clear, 248, 196, 44, 14},
        {nullptr, ids.cancel, 297, 196, 44, 14},
        {nullptr, ids.start, 345, 196, 44, 14},
    };
    // Row i lies at y = 49 + 19 i; the LFE row's label is found by its id.
    const char16_t* const labels[kChannelRows] = {u"FL：", u"FR：", u"FC：", nullptr, u"SL：", u"SR："};
    for (int i = 0; i < kChannelRows; ++i) {
        const int y = 49 + 19 * i;
        all.push_back(i == kLfeRow ? Placed{nullptr, ids.lfeLabel, 22, y, 0, 0} : Placed{labels[i], 0, 25, y, 19, 0});
    }
    return all;
}

std::string describe(const Placed& c) {
    if (!c.text) return "id " + std::to_string(c.id);
    std::string out = "text ";
    for (const char16_t* t = c.text; *t; ++t) out += *t < 0x80 ? char(*t) : '?';
    return out + " at y " + std::to_string(c.y);
}

// The rectangle a place maps to in the page, the way the dialog manager maps
// it: position and size each converted on their own.
RECT pixels(const ChannelRowsPage* page, int x, int y, int width, int height) {
    RECT r{x, y, width, height};
    MapDialogRect(page->pageWindow, &r);
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

void expectAt(const ChannelRowsPage* page, HWND control, const Placed& c) {
    ASSERT_NE(control, nullptr) << describe(c);
    const RECT at = rectInParent(control, page->pageWindow);
    const RECT want = pixels(page, c.x, c.y, c.width, c.height);
    EXPECT_EQ(at.left, want.left) << describe(c);
    EXPECT_EQ(at.top, want.top) << describe(c);
    if (c.width) EXPECT_EQ(at.right, want.right) << describe(c);
    if (c.height) EXPECT_EQ(at.bottom, want.bottom) << describe(c);
}

void checkPage(const ChannelRowsPage* page, const PageIds& ids) {
    ASSERT_NE(page, nullptr);
    for (const Placed& c : pageControls(ids)) expectAt(page, findControl(page, c), c);
    // The row edits and buttons, through the handles the page keeps.
    struct Column {
        HWND ChannelRow::*control;
        int x, width;
    };
    const Column columns[] = {
        {&ChannelRow::pathEdit, 45, 159},     {&ChannelRow::channelsEdit, 211, 18}, {&ChannelRow::bitsEdit, 234, 28},
        {&ChannelRow::rateEdit, 266, 28},     {&ChannelRow::durationEdit, 298, 47}, {&ChannelRow::browseButton, 355, 19},
    };
    for (int i = 0; i < kChannelRows; ++i)
        for (const Column& col : columns) {
            SCOPED_TRACE("row " + std::to_string(i) + " column at x " + std::to_string(col.x));
            expectAt(page, page->rows[i].*col.control, Placed{nullptr, 0, col.x, 49 + 19 * i, col.width, 12});
        }
}

TEST(RowsPageTemplate, DtsPageControlsStandWhereTheLayoutPutsThem) {
    RunningDialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    checkPage(dtsPage, kDtsIds);
}

TEST(RowsPageTemplate, TrueHDPageControlsStandWhereTheLayoutPutsThem) {
    RunningDialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    checkPage(trueHDPage, kTrueHDIds);
}

// The column headings are centred texts that the replacement face does not cut off.
TEST(RowsPageTemplate, ColumnHeadingsAreCentredAndFit) {
    RunningDialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    for (const ChannelRowsPage* page : {static_cast<ChannelRowsPage*>(dtsPage), static_cast<ChannelRowsPage*>(trueHDPage)}) {
        for (const char16_t* heading : kHeadings) {
            const Placed c{heading, 0, 0, 0, 0, 0};
            HWND control = findControl(page, c);
            ASSERT_NE(control, nullptr) << describe(c);
            EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK, SS_CENTER) << describe(c);
            RECT client{};
            GetClientRect(control, &client);
            HDC dc = GetDC(control);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
            const std::u16string text = windowText(control);
            SIZE size{};
            GetTextExtentPoint32W(dc, wide(text), static_cast<int>(text.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(control, dc);
            EXPECT_LE(size.cx, client.right) << describe(c);
        }
    }
}

}  // namespace
