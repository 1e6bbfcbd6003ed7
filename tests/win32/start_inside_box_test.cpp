// A Start refused with a box, and what a user can do while that box is open:
// drop files on the page, and, once another box that opened inside the first
// one's loop has let the window go again, start a job that must outlive the
// refused Start. On the DTS, TrueHD and AC-3 pages.
#include "win32/WinTest.h"

#include <commctrl.h>

#include <functional>
#include <string>

#include "app/ac3/AC3EncDialog.h"
#include "app/ac3/EncAC3Process.h"
#include "app/dts/DTSDlg.h"
#include "app/dts/DTSEncProcess.h"
#include "app/shell/MainDialog.h"
#include "app/truehd/THDEncProcess.h"
#include "app/truehd/TrueHDDlg.h"
#include "resources/ac3_page_ids.h"
#include "resources/dts_page_ids.h"
#include "resources/resource.h"
#include "resources/truehd_page_ids.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/RowsPage.h"

namespace {

// Long enough that the job still runs when the refused Start returns.
constexpr double kSeconds = 30.0;

// One encode page as the scenario drives it.
struct PageDriver {
    int tab;
    IDialog* page;
    int start, cancel, output;
    const char* demuxer;  // FFmpeg's reader of the page's output
    // A file dropped on row `row`, posted (the call does not wait) or sent.
    std::function<void(int row, const std::string& path, bool post)> drop;
    std::function<std::u16string(int row)> rowText;
    std::function<bool()> hasJob;
    std::function<bool()> idle;
};

void deliver(HWND page, HDROP drop, bool post) {
    if (post) PostMessageW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    else SendMessageW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

PageDriver rowsPage(ChannelRowsPage* page, int tab, int start, int cancel, int output, const char* demuxer,
                    std::function<bool()> hasJob) {
    PageDriver d{tab, page, start, cancel, output, demuxer};
    d.drop = [page](int row, const std::string& path, bool post) {
        deliver(page->pageWindow, makeDropAt(w(windowsPath(path)), centreOf(page->rows[row].dropRect)), post);
    };
    d.rowText = [page](int row) { return windowText(page->rows[row].pathEdit); };
    d.hasJob = std::move(hasJob);
    d.idle = [page, start] { return !page->running && IsWindowEnabled(GetDlgItem(page->pageWindow, start)); };
    return d;
}

PageDriver ac3Driver() {
    AC3EncDialog* page = ac3Page;
    PageDriver d{IDC_TAB_AC3, page, IDC_AC3_START, IDC_AC3_CANCEL, IDC_AC3_OUTPUT, "ac3"};
    // The page fills its slots in order, wherever the file lands.
    d.drop = [page](int, const std::string& path, bool post) {
        deliver(page->pageWindow, makeDropAt(w(windowsPath(path)), POINT{}), post);
    };
    d.rowText = [page](int row) {
        WCHAR buffer[512] = {};
        LVITEMW item{};
        item.iSubItem = 1;
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(page->channelList, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return std::u16string(reinterpret_cast<const char16_t*>(buffer));
    };
    d.hasJob = [] { return currentAc3Job != nullptr; };
    d.idle = [page] { return !currentAc3Job && IsWindowEnabled(page->startButton); };
    return d;
}

template <class Condition>
bool waitUntil(Condition condition, DWORD timeoutMs = 20000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        Sleep(10);
    }
    return true;
}

class StartInsideABox : public RowsPageTest {
protected:
    bool settle() { return dialog.settle(); }

    // The steps of a user who met the fault, with what must hold after each.
    void run(const PageDriver& p) {
        HWND window = p.page->pageWindow;
        auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; };
        makeRows(kSeconds);
        const std::string deep = dir.file("deep.wav");
        ASSERT_TRUE(makeToneWav(deep, 1000, 0.2, 48000, 24));
        const std::string out = dir.file(std::string("out.") + p.demuxer);
        showTab(dialog.window, p.tab);

        // 1. Start with empty rows: box A, which holds the Start in its loop.
        catcher.script({MessageBoxCatcher::kLeaveOpen, MessageBoxCatcher::kLeaveOpen});
        struct AnswerLeftBoxes {
            MessageBoxCatcher& catcher;
            ~AnswerLeftBoxes() {
                for (const CaughtBox& box : catcher.boxes()) MessageBoxCatcher::answer(box);
            }
        } unstick{catcher};
        PostMessageW(GetDlgItem(window, p.start), BM_CLICK, 0, 0);
        ASSERT_TRUE(catcher.waitFor(1));
        const CaughtBox a = catcher.boxes()[0];
        EXPECT_EQ(a.text, u"输入文件有误！");
        EXPECT_FALSE(IsWindowEnabled(dialog.window));

        // 2, 3. Drops on the window A has disabled: six good files, then one
        // the rows refuse with a box. None is taken, and no box opens.
        for (int r = 0; r < kChannelRows; ++r) p.drop(r, rowFiles[size_t(r)], true);
        p.drop(0, deep, true);
        ASSERT_TRUE(settle());
        for (int r = 0; r < kChannelRows; ++r) EXPECT_EQ(p.rowText(r), u"") << r;
        ASSERT_EQ(catcher.boxes().size(), 1u);

        // Box B opens inside A's loop, as the box of another page's job that
        // ends meanwhile does.
        dialog.post([this] { MessageBoxW(dialog.window, L"B", L"B", MB_OK); });
        ASSERT_TRUE(catcher.waitFor(2));
        const CaughtBox b = catcher.boxes()[1];

        // 4. Answering A gives the window back while B is still open.
        MessageBoxCatcher::answer(a);
        ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(dialog.window) != FALSE; }));

        // 5. Now the drops are taken, and Start starts a job.
        for (int r = 0; r < kChannelRows; ++r) p.drop(r, rowFiles[size_t(r)], false);
        for (int r = 0; r < kChannelRows; ++r) EXPECT_EQ(p.rowText(r), windowsPath(rowFiles[size_t(r)])) << r;
        SetWindowTextW(GetDlgItem(window, p.output), w(windowsPath(out)));
        SendMessageW(GetDlgItem(window, p.start), BM_CLICK, 0, 0);
        ASSERT_TRUE(p.hasJob());
        EXPECT_TRUE(enabled(p.cancel));

        // 6. Answering B lets the first Start return: its job goes, the later one stays.
        MessageBoxCatcher::answer(b);
        ASSERT_TRUE(settle());
        if (p.hasJob()) {
            EXPECT_TRUE(enabled(p.cancel));
            EXPECT_FALSE(enabled(p.start));
        }

        // The job ends as any other: its box, the page idle with its rows emptied.
        ASSERT_TRUE(catcher.waitFor(3, 120000));
        const CaughtBox done = catcher.boxes()[2];
        EXPECT_EQ(done.caption, u"成功！");
        ASSERT_TRUE(waitUntil(p.idle, 30000));
        ASSERT_TRUE(settle());
        EXPECT_FALSE(enabled(p.cancel));
        for (int r = 0; r < kChannelRows; ++r) EXPECT_EQ(p.rowText(r), u"") << r;
        EXPECT_EQ(catcher.boxes().size(), 3u);

        // The whole input, every channel with its own tone.
        const DecodedFile d = decodeWithFfmpeg(out, p.demuxer);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, 6);
        const long long frames = static_cast<long long>(kSeconds * 48000);
        EXPECT_GE(d.frames, frames - 2048);
        EXPECT_LE(d.frames, frames + 4096);
    }
};

TEST_F(StartInsideABox, DtsPage) {
    ASSERT_NE(dialog.window, nullptr);
    run(rowsPage(dtsPage, IDC_TAB_DTS, IDC_DTS_START, IDC_DTS_CANCEL, IDC_DTS_OUTPUT, "dts",
                 [] { return currentDtsJob != nullptr; }));
}

TEST_F(StartInsideABox, TrueHdPage) {
    ASSERT_NE(dialog.window, nullptr);
    run(rowsPage(trueHDPage, IDC_TAB_TRUEHD, IDC_THD_START, IDC_THD_CANCEL, IDC_THD_OUTPUT, "truehd",
                 [] { return currentTrueHDJob != nullptr; }));
}

TEST_F(StartInsideABox, Ac3Page) {
    ASSERT_NE(dialog.window, nullptr);
    run(ac3Driver());
}

}  // namespace
