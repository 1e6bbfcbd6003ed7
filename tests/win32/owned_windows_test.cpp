// While a box or a file dialog is open, the main window takes nothing else:
// the core's "ERROR" boxes and the pages' file dialogs are owned by it, so a
// file dropped meanwhile is not taken, on every page.
#include "win32/WinTest.h"

#include <cstdio>
#include <string>

#include "app/ac3/AC3EncDialog.h"
#include "app/dts/DTSDlg.h"
#include "app/shell/MainDialog.h"
#include "app/transcode/DecDialog.h"
#include "app/truehd/TrueHDDlg.h"
#include "platform/win32/BoxReporter.h"
#include "resources/ac3_page_ids.h"
#include "resources/dec_page_ids.h"
#include "resources/dts_page_ids.h"
#include "resources/resource.h"
#include "resources/truehd_page_ids.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/FileDialogCatcher.h"
#include "win32/support/MessageBoxCatcher.h"
#include "win32/support/RowsPage.h"

namespace {

std::u16string ac3FirstRow() { return listCellText(GetDlgItem(ac3Page->pageWindow, IDC_AC3_LIST), 0, 1); }

// What the transcode page shows of an input: its path and its stream rows.
std::u16string decInput() {
    HWND page = decPage->pageWindow;
    const LRESULT rows = SendDlgItemMessageW(page, IDC_DEC_STREAMS, LVM_GETITEMCOUNT, 0, 0);
    return windowText(GetDlgItem(page, IDC_DEC_INPUT)) + (rows ? u" and rows" : u"");
}

struct PageCase {
    const char* name;
    int tab;
    HWND (*window)();
    POINT (*dropPoint)();       // where the page's first row takes a file
    std::u16string (*shown)();  // what the page shows of that file
    int dialogButtons[2];       // buttons that open a file dialog (0: none)
};

const PageCase kPages[] = {
    {"transcode", IDC_TAB_DEC, [] { return decPage->pageWindow; }, [] { return POINT{}; }, decInput,
     {IDC_DEC_BROWSE, 0}},  // the output's chooser waits for an input
    {"AC-3", IDC_TAB_AC3, [] { return ac3Page->pageWindow; }, [] { return POINT{}; }, ac3FirstRow,
     {IDC_AC3_CH_L, IDC_AC3_BROWSE}},
    {"DTS", IDC_TAB_DTS, [] { return dtsPage->pageWindow; }, [] { return centreOf(dtsPage->rows[0].dropRect); },
     [] { return windowText(dtsPage->rows[0].pathEdit); }, {IDC_DTS_FL_BROWSE, IDC_DTS_OUTPUT_CHOOSE}},
    {"TrueHD", IDC_TAB_TRUEHD, [] { return trueHDPage->pageWindow; },
     [] { return centreOf(trueHDPage->rows[0].dropRect); }, [] { return windowText(trueHDPage->rows[0].pathEdit); },
     {IDC_THD_FL_BROWSE, IDC_THD_OUTPUT_CHOOSE}},
};

class OwnedWindows : public testing::Test {
protected:
    void SetUp() override {
        setReporter(&reporter);
        ASSERT_NE(dialog.window, nullptr);
        FILE* f = std::fopen(notMedia.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a wave file", f);
        std::fclose(f);
        ASSERT_TRUE(makeToneWav(tone, 1000, 0.2));
    }
    void TearDown() override { setReporter(nullptr); }

    // A file dropped from the shell; the call does not wait for the page.
    void postDrop(const PageCase& p, const std::string& file) {
        PostMessageW(p.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(makeDropAt(w(windowsPath(file)), p.dropPoint())),
                     0);
    }
    bool settle() { return dialog.settle(); }
    bool windowBack() {
        for (int i = 0; i < 2000 && !IsWindowEnabled(dialog.window); ++i) Sleep(10);
        return IsWindowEnabled(dialog.window) && settle();
    }

    BoxReporter reporter;
    MessageBoxCatcher catcher;
    RunningDialog dialog;
    UnixDir dir;
    const std::string notMedia = dir.file("notes.wav");
    const std::string tone = dir.file("tone.wav");
};

TEST_F(OwnedWindows, AFileDroppedUnderAnErrorBoxIsNotTaken) {
    for (const PageCase& p : kPages) {
        SCOPED_TRACE(p.name);
        showTab(dialog.window, p.tab);
        const size_t before = catcher.boxes().size();
        catcher.script({MessageBoxCatcher::kLeaveOpen});
        postDrop(p, notMedia);
        ASSERT_TRUE(catcher.waitFor(before + 1));
        const CaughtBox box = catcher.boxes()[before];
        EXPECT_EQ(box.caption, u"ERROR");
        EXPECT_EQ(box.owner, dialog.window);
        EXPECT_FALSE(IsWindowEnabled(dialog.window));

        postDrop(p, tone);
        ASSERT_TRUE(settle());
        EXPECT_EQ(p.shown(), u"");
        MessageBoxCatcher::answer(box);
        ASSERT_TRUE(windowBack());
        // The page shows what it took: nothing, and no file behind it.
        EXPECT_EQ(p.shown(), u"");
        EXPECT_EQ(catcher.boxes().size(), before + 1);
    }
}

TEST_F(OwnedWindows, AFileDroppedWhileAFileDialogIsOpenIsNotTaken) {
    FileDialogCatcher files;
    for (const PageCase& p : kPages)
        for (int button : p.dialogButtons) {
            if (!button) continue;
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(button));
            showTab(dialog.window, p.tab);
            const size_t before = files.dialogs().size();
            files.leaveNextOpen();
            PostMessageW(GetDlgItem(p.window(), button), BM_CLICK, 0, 0);
            ASSERT_TRUE(files.waitFor(before + 1));
            const CaughtFileDialog open = files.dialogs()[before];
            EXPECT_EQ(open.owner, dialog.window);
            EXPECT_FALSE(IsWindowEnabled(dialog.window));

            postDrop(p, tone);
            ASSERT_TRUE(settle());
            EXPECT_EQ(p.shown(), u"");
            FileDialogCatcher::cancel(open);
            ASSERT_TRUE(windowBack());
            EXPECT_EQ(p.shown(), u"");
        }
    EXPECT_TRUE(catcher.boxes().empty());
}

}  // namespace
