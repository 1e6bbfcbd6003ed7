/*
 * Tests the TrueHD page as a user drives it: tone files are dropped on its six rows, the job is
 * started or cancelled, and the message box it ends with is read from the catcher. Successful
 * output is split into its TrueHD and AC-3 core parts and decoded with ffmpeg to check each
 * channel's tone.
 */
#include "win32/WinTest.h"

#include <string>
#include <vector>

#include "app/truehd/THDEncProcess.h"
#include "resources/resource.h"
#include "resources/truehd_page_ids.h"
#include "support/CoreSplit.h"
#include "app/shell/MainDialog.h"
#include "app/truehd/TrueHDDlg.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/RowsPage.h"

namespace {

class TrueHdPage : public RowsPageTest {
protected:
    void SetUp() override {
        // Each test needs the main dialog on screen with the TrueHD tab shown.
        ASSERT_NE(dialog.window, nullptr);
        showTab(dialog.window, IDC_TAB_TRUEHD);
        page = trueHDPage;
        ASSERT_NE(page, nullptr);
    }
    void fillRows() {
        // Needs makeRows first, because rowFiles is indexed by row.
        for (int r = 0; r < 6; ++r) dropOnRow(page, r, rowFiles[size_t(r)]);
    }
    void setCore(bool on) {
        // Only the check state changes, and no BN_CLICKED notification is sent.
        SendDlgItemMessageW(page->pageWindow, IDC_THD_CORE, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // Starts the job and returns its job-done box.
    CaughtBox runToTheEnd(bool cancelAtOnce = false) {
        // The box count is taken before starting, so waitFor waits for exactly one new box.
        const size_t before = catcher.boxes().size();
        click(page, IDC_THD_START);
        if (cancelAtOnce) click(page, IDC_THD_CANCEL);
        EXPECT_TRUE(catcher.waitFor(before + 1, 40000));
        // Polls for up to 500 × 10 ms = 5 s until the page has left running and re-enabled Start.
        for (int i = 0; i < 500 && (page->running || !enabled(page, IDC_THD_START)); ++i) Sleep(10);
        EXPECT_FALSE(page->running);
        EXPECT_TRUE(enabled(page, IDC_THD_START));
        EXPECT_FALSE(enabled(page, IDC_THD_CANCEL));
        EXPECT_EQ(currentTrueHDJob, nullptr);
        // Returns an empty box when none was caught, so the caller's checks fail instead of
        // reading past an empty list.
        return catcher.boxes().empty() ? CaughtBox{} : catcher.boxes().back();
    }
    void expectTones(const DecodedFile& d) {
        ASSERT_EQ(d.tones.size(), 6u);
        // The tolerance is 2% of each tone: the 60 Hz LFE must decode within ±1.2 Hz and the 6900
        // Hz SR within ±138 Hz.
        for (size_t ch = 0; ch < 6; ++ch) EXPECT_NEAR(d.tones[ch], kRowToneHz[ch], kRowToneHz[ch] * 0.02) << ch;
    }

    TrueHDDlg* page = nullptr;
};

TEST_F(TrueHdPage, StartsIdleWithOneLayoutAndTheCoreOff) {
    EXPECT_EQ(comboText(page, IDC_THD_LAYOUT, 0), u" 5.1- FL, FR, FC, LFE, SL, SR");
    EXPECT_EQ(SendDlgItemMessageW(page->pageWindow, IDC_THD_LAYOUT, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(comboSelection(page, IDC_THD_LAYOUT), 0);
    EXPECT_EQ(text(page, IDC_THD_CORE), u"Truehd embedded Ac3 core");
    EXPECT_EQ(IsDlgButtonChecked(page->pageWindow, IDC_THD_CORE), UINT(BST_UNCHECKED));
    EXPECT_FALSE(enabled(page, IDC_THD_CANCEL));
    EXPECT_EQ(page->lfe, 1);

    makeRows(0.2);
    dropOnRow(page, kLfeRow, rowFiles[kLfeRow]);
    EXPECT_EQ(text(page, IDC_THD_LFE_PATH), windowsPath(rowFiles[kLfeRow]));
    // After the LFE drop, the output path is the dropped file's folder plus a fixed name.
    EXPECT_EQ(text(page, IDC_THD_OUTPUT), windowsPath(dir.file("")) + u"demo-6ch-truehd.ac3");
    click(page, IDC_THD_CLEAR);
    EXPECT_EQ(text(page, IDC_THD_LFE_PATH), u"");
    EXPECT_EQ(text(page, IDC_THD_OUTPUT), u"");
}

TEST_F(TrueHdPage, AnEncodeWithAndWithoutTheCoreDecodes) {
    makeRows(1.0);
    for (bool withCore : {false, true}) {
        SCOPED_TRACE(withCore ? "with core" : "TrueHD only");
        // Rows are dropped again on each pass, because a successful run empties the path fields,
        // as checked below.
        fillRows();
        setCore(withCore);
        const std::string out = dir.file(withCore ? "core.thd" : "plain.thd");
        setText(page, IDC_THD_OUTPUT, windowsPath(out));
        const CaughtBox box = runToTheEnd();
        EXPECT_EQ(box.caption, u"成功！");
        EXPECT_EQ(box.text.rfind(u"任务完成，共用时:00:00:", 0), 0u);
        EXPECT_EQ(statusText(dialog.window, 0).rfind(u"用时:00:00:", 0), 0u);
        EXPECT_EQ(text(page, IDC_THD_FL_PATH), u"");

        const SplitStream split = splitTrueHdWithCore(readUnixFile(out));
        ASSERT_TRUE(split.ok);
        EXPECT_EQ(split.thd.size() > 0, true);
        // For 1 s at 48000 Hz there are 48000/40 = 1200 TrueHD units, plus (48000+1535)/1536 = 32
        // AC-3 frames with the core, which gives 1232.
        EXPECT_EQ(split.order.size(), size_t(48000 / 40 + (withCore ? (48000 + 1535) / 1536 : 0)));
        EXPECT_EQ(split.order[0], withCore ? 'A' : 'T');
        const std::string thdPath = dir.file("only.thd");
        ASSERT_TRUE(writeUnixFile(thdPath, std::vector<unsigned char>(split.thd.begin(), split.thd.end())));
        const DecodedFile thd = decodeWithFfmpeg(thdPath, "truehd");
        ASSERT_TRUE(thd.ok);
        EXPECT_EQ(thd.codec, "truehd");
        EXPECT_EQ(thd.channels, 6);
        EXPECT_EQ(thd.frames, 48000);
        expectTones(thd);
        if (!withCore) continue;
        const std::string ac3Path = dir.file("only.ac3");
        ASSERT_TRUE(writeUnixFile(ac3Path, std::vector<unsigned char>(split.ac3.begin(), split.ac3.end())));
        const DecodedFile ac3 = decodeWithFfmpeg(ac3Path, "ac3");
        ASSERT_TRUE(ac3.ok);
        EXPECT_EQ(ac3.codec, "ac3");
        EXPECT_EQ(ac3.channels, 6);
        // The 32 AC-3 frames of 1536 samples decode to 49152 samples, which is more than the 48000
        // put in.
        EXPECT_EQ(ac3.frames, (48000 + 1535) / 1536 * 1536);
        expectTones(ac3);
    }
}

TEST_F(TrueHdPage, CancelAndFailureAreNotReportedAsSuccess) {
    // The rows are 60 s long, so the job is still running when Cancel is clicked straight after
    // Start.
    makeRows(60.0);
    fillRows();
    setCore(true);
    setText(page, IDC_THD_OUTPUT, windowsPath(dir.file("cancelled.thd")));
    CaughtBox box = runToTheEnd(true);
    EXPECT_EQ(box.caption, u"取消！");
    EXPECT_EQ(box.text.rfind(u"任务取消，已用时:", 0), 0u);

    fillRows();
    // Under Wine, Z: reaches the Unix root, so the output goes to /dev/full, where every write
    // fails.
    setText(page, IDC_THD_OUTPUT, u"Z:\\dev\\full");
    box = runToTheEnd();
    EXPECT_EQ(box.caption, u"失败！");
    EXPECT_EQ(box.icon, UINT(MB_ICONHAND));
    EXPECT_EQ(box.text.rfind(u"任务失败，已用时:", 0), 0u);
}

TEST_F(TrueHdPage, PrepareFailuresShowTheirBoxes) {
    makeRows(0.2);
    struct Case {
        int emptyRow;
        bool badOutput;
        const char16_t* box;
    } cases[] = {{5, false, u"输入文件有误！"}, {-1, true, u"无法打开输出文件！"}};
    for (const Case& c : cases) {
        click(page, IDC_THD_CLEAR);
        for (int r = 0; r < 6; ++r)
            if (r != c.emptyRow) dropOnRow(page, r, rowFiles[size_t(r)]);
        setText(page, IDC_THD_OUTPUT, c.badOutput ? u"" : windowsPath(dir.file("out.thd")));
        const size_t before = catcher.boxes().size();
        click(page, IDC_THD_START);
        ASSERT_TRUE(catcher.waitFor(before + 1));
        EXPECT_EQ(catcher.boxes().back().text, c.box);
        EXPECT_EQ(catcher.boxes().back().caption, u"错误！");
        // A failure while preparing leaves no job behind and the page idle.
        EXPECT_EQ(currentTrueHDJob, nullptr);
        EXPECT_TRUE(enabled(page, IDC_THD_START));
        EXPECT_FALSE(page->running);
    }
}

}  // namespace
