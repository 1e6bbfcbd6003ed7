#include "win32/WinTest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/about/ToolDialog.h"
#include "app/ac3/AC3EncDialog.h"
#include "app/dts/DTSDlg.h"
#include "app/truehd/TrueHDDlg.h"
#include "platform/Utf.h"
#include "win32/support/DecPageKit.h"

using namespace decpage;

namespace {

std::u16string classOf(HWND window) {
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    return reinterpret_cast<const char16_t*>(name);
}

// Measures texts in a control's own font.
class ControlFont {
public:
    explicit ControlFont(HWND control) : control_(control), dc_(GetDC(control)) {
        old_ = SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    }
    ~ControlFont() {
        SelectObject(dc_, old_);
        ReleaseDC(control_, dc_);
    }
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

    // The text laid out as DrawText lays it out with the given format within
    // the given width: its width and height.
    SIZE laidOut(const std::u16string& text, UINT format, int width) const {
        RECT r{0, 0, width, 0};
        DrawTextW(dc_, w(text), -1, &r, format | DT_CALCRECT);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    int width(const std::u16string& text) const { return laidOut(text, DT_SINGLELINE, 100000).cx; }

private:
    HWND control_;
    HDC dc_;
    HGDIOBJ old_;
};

// Room a control leaves its text: the client rectangle less what it draws
// beside the text (a button's border, a check box's box and gap, ...).
struct Room {
    int width;
    int height;
    UINT format;  // how the control lays the text out
};

// The room of a static or button text; false for controls without a label.
bool labelRoom(HWND control, Room* room) {
    RECT client{};
    GetClientRect(control, &client);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const std::u16string cls = classOf(control);
    room->width = client.right;
    room->height = client.bottom;
    if (cls == u"Static") {
        const LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) return false;
        // As the control draws it: lines wrap, so a line too many is cut off below.
        room->format = DT_EXPANDTABS | (type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK) |
                       (style & SS_NOPREFIX ? DT_NOPREFIX : 0);
        return true;
    }
    if (cls != u"Button") return false;
    const LONG type = style & BS_TYPEMASK;
    const bool multiline = (style & BS_MULTILINE) != 0;
    room->format = multiline ? DT_WORDBREAK : DT_SINGLELINE;
    if (type == BS_GROUPBOX) {
        room->width -= 2 * 7;  // the frame and the gaps around the caption
        room->format = DT_SINGLELINE;
        return true;
    }
    const bool box = (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                      type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) &&
                     !(style & BS_PUSHLIKE);
    if (box) {
        // The box, then half a digit's width of gap.
        INT digit = 0;
        HDC dc = GetDC(control);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        GetCharWidth32W(dc, L'0', L'0', &digit);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        room->width -= 13 + digit / 2;
        return true;
    }
    // Push buttons: a border of two pixels and the focus frame inside it.
    room->width -= 2 * 3;
    room->height -= 2 * 2;
    return true;
}

RECT rectInParentOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool isGroupBox(HWND control) {
    return classOf(control) == u"Button" && (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// Where a static's text lies in its parent, as its alignment puts it.
RECT staticTextRect(HWND control, SIZE text) {
    RECT r = rectInParentOf(control);
    const LONG type = GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
    const LONG width = r.right - r.left;
    const LONG used = std::min(text.cx, width);
    if (type == SS_CENTER) r.left += (width - used) / 2;
    if (type == SS_RIGHT) r.left += width - used;
    r.right = r.left + used;
    r.bottom = r.top + text.cy;
    return r;
}

// "page: text (need w x h, have w x h)" for every label that does not fit,
// and every static text that runs into another control of its page.
void collectMisfits(HWND control, const std::vector<HWND>& siblings, const char* page,
                    std::vector<std::string>* misfits) {
    const std::u16string text = windowText(control);
    if (text.empty()) return;
    Room room{};
    if (!labelRoom(control, &room)) return;
    ControlFont font(control);
    const SIZE need = font.laidOut(text, room.format, room.width);
    const std::string what = std::string(page) + ": \"" + utf16ToUtf8(text) + "\"";
    if (need.cx > room.width || need.cy > room.height)
        misfits->push_back(what + " needs " + std::to_string(need.cx) + "x" + std::to_string(need.cy) + ", has " +
                           std::to_string(room.width) + "x" + std::to_string(room.height));
    if (classOf(control) != u"Static") return;
    const RECT drawn = staticTextRect(control, need);
    for (HWND other : siblings) {
        if (other == control || isGroupBox(other) || !(GetWindowLongW(other, GWL_STYLE) & WS_VISIBLE)) continue;
        // Against another static, only its text counts: the boxes may overlap.
        RECT at = rectInParentOf(other);
        Room otherRoom{};
        if (classOf(other) == u"Static" && labelRoom(other, &otherRoom))
            at = staticTextRect(other, ControlFont(other).laidOut(windowText(other), otherRoom.format, otherRoom.width));
        RECT overlap{};
        if (IntersectRect(&overlap, &drawn, &at))
            misfits->push_back(what + " runs into control " + std::to_string(GetDlgCtrlID(other)) + " \"" +
                               utf16ToUtf8(windowText(other)) + "\"");
    }
}

// Every entry of a drop-down list, as the closed box shows the selected one.
void collectComboMisfits(HWND combo, const char* page, std::vector<std::string>* misfits) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(combo, &info)) return;
    const int room = info.rcItem.right - info.rcItem.left - 2 * 2;  // the selection frame's margins
    ControlFont font(combo);
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        WCHAR entry[300] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
        const std::u16string text = reinterpret_cast<const char16_t*>(entry);
        const int need = font.width(text);
        if (need > room)
            misfits->push_back(std::string(page) + ": entry \"" + utf16ToUtf8(text) + "\" needs " +
                               std::to_string(need) + ", has " + std::to_string(room));
    }
}

struct PageWindow {
    const char* name;
    HWND (*window)();
};

BOOL CALLBACK visitControl(HWND control, LPARAM out) {
    auto* found = reinterpret_cast<std::vector<HWND>*>(out);
    found->push_back(control);
    return TRUE;
}

std::vector<HWND> controlsOf(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(parent, visitControl, reinterpret_cast<LPARAM>(&found));
    // Only the parent's own controls: the pages are children of the main dialog.
    found.erase(std::remove_if(found.begin(), found.end(), [parent](HWND c) { return GetParent(c) != parent; }),
                found.end());
    return found;
}

class TextFit : public DecPageTest {};

TEST_F(TextFit, EveryLabelButtonAndListEntryFitsItsControl) {
    const PageWindow pages[] = {
        {"main dialog", [] { return GetParent(decPage->pageWindow); }},
        {"transcode", [] { return decPage->pageWindow; }},
        {"AC-3", [] { return static_cast<IDialog*>(ac3Page)->pageWindow; }},
        {"TrueHD", [] { return static_cast<IDialog*>(trueHDPage)->pageWindow; }},
        {"DTS", [] { return static_cast<IDialog*>(dtsPage)->pageWindow; }},
        {"About", [] { return static_cast<IDialog*>(aboutPage)->pageWindow; }},
    };
    // The templates' sizes assume dialog base units of at least 7 pixels
    // across against 11-pixel CJK glyphs; a narrower face cuts the labels.
    RECT units{0, 0, 4, 8};
    MapDialogRect(decPage->pageWindow, &units);
    EXPECT_GE(units.right, 7);

    size_t labels = 0;
    std::vector<std::string> misfits;
    for (const PageWindow& p : pages) {
        const std::vector<HWND> controls = controlsOf(p.window());
        for (HWND control : controls) {
            const std::u16string cls = classOf(control);
            if (cls == u"ComboBox") collectComboMisfits(control, p.name, &misfits);
            if (cls == u"Static" || cls == u"Button") {
                ++labels;
                collectMisfits(control, controls, p.name, &misfits);
            }
        }
    }
    EXPECT_GT(labels, 80u);
    std::string all;
    for (const std::string& m : misfits) all += m + "\n";
    EXPECT_TRUE(misfits.empty()) << all;
}

TEST_F(TextFit, StreamColumnsAreAsWideAsTheirHeadersAndCells) {
    const std::string film = dir.file("film.mkv");
    // Short texts under long headers, and long ones: both must show whole.
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000", "-filter_complex",
                           "[0]asplit=2[a][b];[b]pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[b6]", "-map", "[a]",
                           "-map", "[b6]", "-c:a", "flac", "-metadata:s:a:1", "language=jpn", "-metadata:s:a:1",
                           "title=Director's commentary", film}));
    drop({film});
    ASSERT_EQ(rows(), 2);
    HWND list = item(IDC_DEC_STREAMS);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ControlFont headerFont(header);
    ControlFont cellFont(list);
    for (int column = 1; column <= 10; ++column) {
        const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
        WCHAR title[32] = {};
        LVCOLUMNW lv{};
        lv.mask = LVCF_TEXT;
        lv.pszText = title;
        lv.cchTextMax = 32;
        SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lv));
        // The header keeps three edges of margin on either side of its text.
        const int titleWidth = headerFont.width(reinterpret_cast<const char16_t*>(title));
        EXPECT_GE(width, titleWidth + 6 * GetSystemMetrics(SM_CXEDGE)) << "column " << column;
        for (int row = 0; row < rows(); ++row) {
            // A cell's text keeps a padding of five pixels on either side.
            EXPECT_GE(width, cellFont.width(cell(row, column)) + 2 * 5)
                << "column " << column << " row " << row << ": " << utf16ToUtf8(cell(row, column));
        }
    }
}

}  // namespace
