/*
 * Drives the DTS page of the running main dialog through window messages and checks what it shows,
 * which boxes it raises and which files it writes. The DtsPage fixture switches to the DTS tab in
 * SetUp and keeps the page pointer; the dialog, the temporary directory, the row files and the box
 * catcher come from RowsPageTest. Each test first builds its tone files with makeRows, then drops
 * or browses them onto rows. It reads the results back through control text, caught boxes, the
 * status bar and, after a finished encode, an ffmpeg decode of the output. Tests that start a job
 * wait for its box and then for idleAgain before they check the page.
 */
#include "win32/WinTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/dts/DTSEncProcess.h"
#include "resources/dts_page_ids.h"
#include "resources/resource.h"
#include "app/dts/DTSDlg.h"
#include "app/shell/MainDialog.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/FileDialogCatcher.h"
#include "win32/support/RowsPage.h"
#include "support/FileSizeLimit.h"

namespace {

// The main dialog on the DTS page.
class DtsPage : public RowsPageTest {
protected:
    // The dialog window must exist before showTab can switch tabs; page is read from dtsPage only
    // after the tab is shown, and a null pointer stops the test before any helper dereferences it.
    void SetUp() override {
        ASSERT_NE(dialog.window, nullptr);
        showTab(dialog.window, IDC_TAB_DTS);
        page = dtsPage;
        ASSERT_NE(page, nullptr);
    }
    // Drops each row's own file on that row; with withLfe false the kLfeRow row is skipped, which
    // is what the 5.0 layout expects.
    void fillRows(bool withLfe) {
        for (int r = 0; r < 6; ++r)
            if (withLfe || r != kLfeRow) dropOnRow(page, r, rowFiles[size_t(r)]);
    }
    // Waits until the page is idle again after a job-done box.
    bool idleAgain() {
        // Polls every 10 ms, at most 500 times (about 5 s), while the job still runs or Start is
        // still disabled; the return then checks all three idle signs together, so a time-out
        // yields false rather than a half-idle page.
        for (int i = 0; i < 500 && (page->running || !enabled(page, IDC_DTS_START)); ++i) Sleep(10);
        return !page->running && enabled(page, IDC_DTS_START) && !enabled(page, IDC_DTS_CANCEL);
    }
    // Needs at least one caught box, because back() is read without a check.
    std::u16string lastBoxText() { return catcher.boxes().back().text; }

    DTSDlg* page = nullptr;
};

TEST_F(DtsPage, StartsIdleWithItsLayoutsAndBitRates) {
    // Row 1 (5.1) is the layout selected at start, which matches the lfe value of 1 and the five
    // main channels checked below.
    EXPECT_EQ(comboText(page, IDC_DTS_LAYOUT, 0), u" 5.0- FL, FR, FC, SL, SR");
    EXPECT_EQ(comboText(page, IDC_DTS_LAYOUT, 1), u" 5.1- FL, FR, FC, LFE, SL, SR");
    EXPECT_EQ(comboSelection(page, IDC_DTS_LAYOUT), 1);
    const char16_t* rates[] = {u"768000", u"1509000", u"1536000"};
    // The three bit rates in combo order; row 0, 768000, is the one selected at start.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(comboText(page, IDC_DTS_BITRATE, i), rates[i]);
    EXPECT_EQ(comboSelection(page, IDC_DTS_BITRATE), 0);
    EXPECT_TRUE(enabled(page, IDC_DTS_START));
    EXPECT_TRUE(enabled(page, IDC_DTS_CLEAR));
    EXPECT_FALSE(enabled(page, IDC_DTS_CANCEL));
    EXPECT_EQ(page->lfe, 1);
    EXPECT_EQ(page->mainChannels, 5);
    EXPECT_EQ(text(page, IDC_DTS_START), u"开始编码");

    // The row edits are painted black on white; other statics keep the default.
    HDC dc = GetDC(page->pageWindow);
    // The first row's path edit and the last row's duration edit stand for all row edits.
    for (int id : {IDC_DTS_FL_PATH, IDC_DTS_SR_DURATION}) {
        // The message is sent as the system would send it, with this DC; the page answers with the
        // brush to paint with and also sets the DC's background colour, which the next check
        // reads.
        const LRESULT brush = SendMessageW(page->pageWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(GetDlgItem(page->pageWindow, id)));
        EXPECT_EQ(brush, reinterpret_cast<LRESULT>(page->whiteBrush)) << id;
        EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    }
    const LRESULT other = SendMessageW(page->pageWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(GetDlgItem(page->pageWindow, IDC_DTS_LFE_LABEL)));
    // The LFE label is a static outside the row edits, so it must not get the white brush.
    EXPECT_NE(other, reinterpret_cast<LRESULT>(page->whiteBrush));
    ReleaseDC(page->pageWindow, dc);
    // A job-done message about no job of this page changes nothing.
    SendMessageW(page->pageWindow, WM_JOBDONE, 0, 12345);
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(DtsPage, RowsTakeOnlyMono16Bit48kWavFiles) {
    // Each case breaks exactly one of channel count, sample rate or sample size and pairs it with
    // the exact refusal text; bits 0 marks the file given a .flac name.
    struct Refusal {
        int rate, bits, channels;
        const char16_t* box;
    } refusals[] = {
        {48000, 16, 2, u"声道错误！"},
        {44100, 16, 1, u"非48000采样！"},
        {48000, 24, 1, u"WAV格式错误，只支持16位采样！"},
        {48000, 0, 1, u"不是WAV格式文件！"},  // a FLAC file
    };
    for (const Refusal& r : refusals) {
        // Names such as bad4800016.wav keep the four files apart, since each case differs in rate
        // or bits, and the extension follows bits.
        const std::string path = dir.file("bad" + std::to_string(r.rate) + std::to_string(r.bits) +
                                          (r.bits ? ".wav" : ".flac"));
        ASSERT_TRUE(makeToneWav(path, 1000, 0.2, r.rate, r.bits ? r.bits : 16, r.channels));
        const size_t before = catcher.boxes().size();
        dropOnRow(page, 0, path);
        // Waits for exactly one box more than before this drop, so boxes from earlier cases do not
        // satisfy the wait.
        ASSERT_TRUE(catcher.waitFor(before + 1));
        const CaughtBox box = catcher.boxes().back();
        EXPECT_EQ(box.text, r.box);
        EXPECT_EQ(box.caption, u"输入文件错误！");
        EXPECT_EQ(box.icon, UINT(MB_ICONHAND));
        EXPECT_EQ(box.owner, dialog.window);  // a child window's box belongs to its top-level window
        // A refused file leaves the row's path empty.
        EXPECT_EQ(text(page, IDC_DTS_FL_PATH), u"");
    }
    // No refused drop fills in an output name.
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), u"");

    makeRows(0.2);
    // Row 2 is the FC row; the first accepted drop also fills the output with a path in the same
    // folder, ending -6ch under 5.1, while the 5.0 test below gets -5ch.
    dropOnRow(page, 2, rowFiles[2]);
    EXPECT_EQ(text(page, IDC_DTS_FC_PATH), windowsPath(rowFiles[2]));
    for (int id : {IDC_DTS_FC_CHANNELS, IDC_DTS_FC_BITS, IDC_DTS_FC_RATE, IDC_DTS_FC_DURATION})
        EXPECT_NE(text(page, id), u"") << id;
    // dir.file("") gives the folder with its trailing separator, so appending a bare file name
    // yields the full output path.
    const std::u16string folder = windowsPath(dir.file(""));
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), folder + u"demo-6ch.dts");
    // A drop between two rows lands nowhere.
    const RECT a = page->rows[0].dropRect, b = page->rows[1].dropRect;
    // The point is horizontally centred on row 0 and vertically halfway between row 0's bottom and
    // row 1's top, inside neither drop rectangle.
    dropAt(page, rowFiles[0], POINT{(a.left + a.right) / 2, (a.bottom + b.top) / 2});
    EXPECT_EQ(text(page, IDC_DTS_FL_PATH), u"");
}

TEST_F(DtsPage, BrowseButtonsFillARowAndChooseTheOutput) {
    makeRows(0.2);
    FileDialogCatcher files;
    // Sets the path the next file dialog returns; row 4 is the SL row, which the browse button
    // below fills.
    files.answer(windowsPath(rowFiles[4]));
    click(page, IDC_DTS_SL_BROWSE);
    ASSERT_EQ(files.dialogs().size(), 1u);
    EXPECT_EQ(files.dialogs()[0].title, u"打开文件");
    // A row's browse dialog starts with no file name.
    EXPECT_EQ(files.dialogs()[0].initialName, u"");
    EXPECT_EQ(text(page, IDC_DTS_SL_PATH), windowsPath(rowFiles[4]));
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), windowsPath(dir.file("")) + u"demo-6ch.dts");

    // The output chooser starts with the file name of the current output.
    const std::u16string chosen = windowsPath(dir.file("chosen.dts"));
    files.answer(chosen);
    click(page, IDC_DTS_OUTPUT_CHOOSE);
    ASSERT_EQ(files.dialogs().size(), 2u);
    EXPECT_EQ(files.dialogs()[1].title, u"打开文件");
    EXPECT_EQ(files.dialogs()[1].initialName, u"demo-6ch.dts");
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), chosen);

    // Cancelled dialogs change nothing.
    click(page, IDC_DTS_FL_BROWSE);
    click(page, IDC_DTS_OUTPUT_CHOOSE);
    // Both dialogs opened with no answer set and were counted as cancelled, so the count goes from
    // 2 to 4 while the row and the output keep their text.
    EXPECT_EQ(files.dialogs().size(), 4u);
    EXPECT_EQ(text(page, IDC_DTS_FL_PATH), u"");
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), chosen);
}

TEST_F(DtsPage, FivePointZeroEmptiesAndLocksTheLfeRow) {
    makeRows(0.2);
    dropOnRow(page, kLfeRow, rowFiles[kLfeRow]);
    EXPECT_EQ(text(page, IDC_DTS_LFE_PATH), windowsPath(rowFiles[kLfeRow]));
    // Layout row 0 is 5.0; choosing it must empty and disable every LFE control.
    chooseComboRow(page, IDC_DTS_LAYOUT, 0);
    EXPECT_EQ(page->lfe, 0);
    for (int id : {IDC_DTS_LFE_PATH, IDC_DTS_LFE_CHANNELS, IDC_DTS_LFE_BITS, IDC_DTS_LFE_RATE, IDC_DTS_LFE_DURATION}) {
        EXPECT_EQ(text(page, id), u"") << id;
        EXPECT_FALSE(enabled(page, id)) << id;
    }
    EXPECT_FALSE(enabled(page, IDC_DTS_LFE_BROWSE));
    EXPECT_FALSE(enabled(page, IDC_DTS_LFE_LABEL));
    // The name made from the first file stays; a drop on the locked row does nothing.
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), windowsPath(dir.file("")) + u"demo-6ch.dts");
    // The row's file was valid before, so only the lock can explain the empty path.
    dropOnRow(page, kLfeRow, rowFiles[kLfeRow]);
    EXPECT_EQ(text(page, IDC_DTS_LFE_PATH), u"");

    // Clear also empties the output; the next first drop under 5.0 gives -5ch, so the name follows
    // the layout at the moment of that drop.
    click(page, IDC_DTS_CLEAR);
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), u"");
    dropOnRow(page, 0, rowFiles[0]);
    EXPECT_EQ(text(page, IDC_DTS_OUTPUT), windowsPath(dir.file("")) + u"demo-5ch.dts");

    // Going back to 5.1 enables the LFE row again but leaves its earlier path empty.
    chooseComboRow(page, IDC_DTS_LAYOUT, 1);
    EXPECT_EQ(page->lfe, 1);
    EXPECT_TRUE(enabled(page, IDC_DTS_LFE_PATH));
    EXPECT_TRUE(enabled(page, IDC_DTS_LFE_BROWSE));
    EXPECT_TRUE(enabled(page, IDC_DTS_LFE_LABEL));
    EXPECT_EQ(text(page, IDC_DTS_LFE_PATH), u"");
}

TEST_F(DtsPage, AnEncodeEndsWithTheSuccessBoxAndADecodableStream) {
    struct Case {
        int layoutRow, bitRateRow, frameBytes;
        const char* layout;
    } cases[] = {{1, 2, 2048, "5.1(side)"}, {0, 0, 1024, "5.0(side)"}};
    makeRows(1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        chooseComboRow(page, IDC_DTS_LAYOUT, c.layoutRow);
        // CB_SETCURSEL sends no selection-change notification, so the rate can reach the encode
        // only if the page reads the combo when Start is clicked.
        SendDlgItemMessageW(page->pageWindow, IDC_DTS_BITRATE, CB_SETCURSEL, WPARAM(c.bitRateRow), 0);
        fillRows(c.layoutRow == 1);
        const std::string out = dir.file(std::string("out") + c.layout + ".dts");
        setText(page, IDC_DTS_OUTPUT, windowsPath(out));
        const size_t before = catcher.boxes().size();
        // Puts "x" in status part 1 so that the check after Start can show that Start empties it.
        SendMessageW(GetDlgItem(dialog.window, IDC_STATUS_BAR), SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"x"));
        click(page, IDC_DTS_START);
        EXPECT_EQ(statusText(dialog.window, 1), u"");
        ASSERT_TRUE(catcher.waitFor(before + 1, 30000));
        const CaughtBox box = catcher.boxes().back();
        EXPECT_EQ(box.caption, u"成功！");
        EXPECT_EQ(box.icon, UINT(MB_ICONASTERISK));
        // rfind from position 0 tests a prefix; the elapsed seconds vary, so only the leading text
        // is fixed.
        EXPECT_EQ(box.text.rfind(u"任务完成，共用时:00:00:", 0), 0u) << std::string(box.text.begin(), box.text.end());
        ASSERT_TRUE(idleAgain());
        EXPECT_EQ(currentDtsJob, nullptr);
        EXPECT_EQ(statusText(dialog.window, 0).rfind(u"用时:00:00:", 0), 0u);
        // A finished job empties the rows and the output, which is why each case calls fillRows
        // and setText again.
        EXPECT_EQ(text(page, IDC_DTS_FL_PATH), u"");
        EXPECT_EQ(text(page, IDC_DTS_OUTPUT), u"");

        const size_t size = readUnixFile(out).size();
        // One frame holds 512 samples per channel: 48000 samples need (48000 + 511) / 512 = 94
        // frames, plus one closing frame makes 95. At 1536000 bit/s a frame is 1536000 * 512 /
        // 48000 / 8 = 2048 bytes, 194560 in all; at 768000 bit/s it is 1024 bytes, 97280 in all.
        EXPECT_EQ(size, size_t((48000 + 511) / 512 + 1) * size_t(c.frameBytes));
        const DecodedFile d = decodeWithFfmpeg(out);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.codec, "dts");
        EXPECT_EQ(d.layout, c.layout);
        EXPECT_EQ(d.sampleRate, 48000);
        // The raw DTS demuxer leaves out the file's last frame.
        EXPECT_GE(d.frames, ((48000 + 511) / 512) * 512);
        std::vector<double> expected;
        for (int r = 0; r < 6; ++r)
            if (c.layoutRow == 1 || r != kLfeRow) expected.push_back(kRowToneHz[r]);
        ASSERT_EQ(d.tones.size(), expected.size());
        for (size_t ch = 0; ch < expected.size(); ++ch) EXPECT_NEAR(d.tones[ch], expected[ch], expected[ch] * 0.02) << ch;
    }
}

// A row file that ends before the length its header states: its channel is
// silence from there, and the result box says where it ended.
TEST_F(DtsPage, ARowShorterThanItsHeaderIsSaidInTheResultBox) {
    makeRows(1.0);
    const std::string cut = rowFiles[2];
    // Mono 16-bit audio at 48 kHz takes 96000 bytes a second, so removing 48000 bytes leaves 0.5 s
    // of samples while the header still states 1.0 s, the two times the box names.
    ASSERT_EQ(truncate(cut.c_str(), off_t(readUnixFile(cut).size()) - 48000), 0);
    fillRows(true);
    setText(page, IDC_DTS_OUTPUT, windowsPath(dir.file("out.dts")));
    click(page, IDC_DTS_START);
    ASSERT_TRUE(catcher.waitFor(1, 30000));
    ASSERT_TRUE(idleAgain());
    const CaughtBox box = catcher.boxes()[0];
    EXPECT_EQ(box.caption, u"成功！");
    const std::u16string said =
        u"\n" + windowsPath(cut) + u" ends at 00:00:00.500, before the 00:00:01.000 its header states";
    ASSERT_GT(box.text.size(), said.size());
    EXPECT_EQ(box.text.rfind(u"任务完成，共用时:00:00:", 0), 0u);
    EXPECT_EQ(box.text.substr(box.text.size() - said.size()), said);
    const DecodedFile d = decodeWithFfmpeg(dir.file("out.dts"));
    ASSERT_TRUE(d.ok);
    // The output still covers the full second the header states, with silence after the cut.
    EXPECT_GE(d.frames, 48000);
}

TEST_F(DtsPage, APrepareFailureShowsItsBoxAndStartsNothing) {
    makeRows(0.2);
    // Plain is a valid new path; the other kinds each make opening the output fail in a different
    // way.
    enum Output { Plain, MissingFolder, FirstRow, Fifo };
    struct Case {
        const char* name;
        int layoutRow;
        int emptyRow;
        Output output;
        const char16_t* box;
    } cases[] = {
        {"5.1 needs every row", 1, 4, Plain, u"输入文件有误！"},
        {"5.0 with a main row empty", 0, 1, Plain, u"无法打开文件！"},
        {"output in a missing folder", 1, -1, MissingFolder, u"无法打开输出文件！"},
        // Opening it would empty the row's file before it is read.
        {"output is a row file", 1, -1, FirstRow, u"无法打开输出文件！"},
        {"output is a FIFO no program reads", 1, -1, Fifo, u"无法打开输出文件！"},
    };
    // One FIFO serves the Fifo case; it is made before the loop and nothing ever opens it for
    // reading.
    ASSERT_EQ(mkfifo(dir.file("pipe.dts").c_str(), 0644), 0);
    auto sizeOf = [](const std::string& path) {
        // Opening at the end makes tellg the file's size; a file that cannot be opened gives -1.
        return static_cast<long long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
    };
    // Row 0's size is recorded so that each case, and the FirstRow case above all, can show that
    // its file was not emptied.
    const long long rowSize = sizeOf(rowFiles[0]);
    ASSERT_GT(rowSize, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(page, IDC_DTS_CLEAR);
        chooseComboRow(page, IDC_DTS_LAYOUT, c.layoutRow);
        for (int r = 0; r < 6; ++r)
            if (r != c.emptyRow && (c.layoutRow == 1 || r != kLfeRow)) dropOnRow(page, r, rowFiles[size_t(r)]);
        const std::string output = c.output == MissingFolder ? dir.file("missing/out.dts")
                                   : c.output == FirstRow    ? rowFiles[0]
                                   : c.output == Fifo        ? dir.file("pipe.dts")
                                                             : dir.file("out.dts");
        setText(page, IDC_DTS_OUTPUT, windowsPath(output));
        const size_t before = catcher.boxes().size();
        click(page, IDC_DTS_START);
        ASSERT_TRUE(catcher.waitFor(before + 1));
        const CaughtBox box = catcher.boxes().back();
        // Where the output said why, the reason follows, naming the file as the page does.
        if (c.output == Fifo) {
            // Only the FIFO case adds a reason line: a newline, the output path as the page shows
            // it, then the reason.
            EXPECT_EQ(box.text, c.box + (u"\n" + windowsPath(output)) + u": no program reads this pipe");
        } else {
            EXPECT_EQ(box.text, c.box);
        }
        EXPECT_EQ(box.caption, u"错误！");
        EXPECT_EQ(box.icon, UINT(MB_ICONHAND));
        EXPECT_EQ(box.owner, dialog.window);  // a child window's box belongs to its top-level window
        // Exactly one box, so a failed preparation is not followed by a job's own box.
        EXPECT_EQ(catcher.boxes().size(), before + 1);
        EXPECT_EQ(currentDtsJob, nullptr);
        EXPECT_FALSE(page->running);
        EXPECT_TRUE(enabled(page, IDC_DTS_START));
        EXPECT_FALSE(enabled(page, IDC_DTS_CANCEL));
        EXPECT_EQ(sizeOf(rowFiles[0]), rowSize);
    }

    // A row file that stopped being a WAV after it was chosen.
    const std::string changed = dir.file("changed.wav");
    // A copy of row 2's file, valid at the moment it is dropped.
    ASSERT_TRUE(writeUnixFile(changed, readUnixFile(rowFiles[2])));
    click(page, IDC_DTS_CLEAR);
    chooseComboRow(page, IDC_DTS_LAYOUT, 1);
    for (int r = 0; r < 6; ++r) dropOnRow(page, r, r == 2 ? changed : rowFiles[size_t(r)]);
    // Overwritten with 100 'x' bytes after the drop, so only a check made when Start is clicked
    // can notice it.
    ASSERT_TRUE(writeUnixFile(changed, std::vector<unsigned char>(100, 'x')));
    setText(page, IDC_DTS_OUTPUT, windowsPath(dir.file("out.dts")));
    const size_t before = catcher.boxes().size();
    click(page, IDC_DTS_START);
    ASSERT_TRUE(catcher.waitFor(before + 1));
    EXPECT_EQ(catcher.boxes().back().text, u"输入文件有误！");
    EXPECT_EQ(catcher.boxes().back().caption, u"错误！");
    EXPECT_EQ(currentDtsJob, nullptr);
}

TEST_F(DtsPage, CancelEndsTheJobWithTheCancelBox) {
    // Two-minute rows keep the job running long enough for the checks and the cancel below.
    makeRows(120.0);
    fillRows(true);
    const std::string out = dir.file("out.dts");
    setText(page, IDC_DTS_OUTPUT, windowsPath(out));
    click(page, IDC_DTS_START);
    // Right after Start only Cancel is usable; Start, Clear and the layout combo are disabled.
    EXPECT_TRUE(enabled(page, IDC_DTS_CANCEL));
    EXPECT_FALSE(enabled(page, IDC_DTS_START));
    EXPECT_FALSE(enabled(page, IDC_DTS_CLEAR));
    EXPECT_FALSE(enabled(page, IDC_DTS_LAYOUT));
    // Drops and the choosers do nothing while the job runs.
    dropOnRow(page, 0, rowFiles[1]);
    EXPECT_EQ(text(page, IDC_DTS_FL_PATH), windowsPath(rowFiles[0]));
    {
        // The catcher is scoped to this block; neither chooser may open a dialog while the job
        // runs.
        FileDialogCatcher files;
        click(page, IDC_DTS_FL_BROWSE);
        click(page, IDC_DTS_OUTPUT_CHOOSE);
        EXPECT_TRUE(files.dialogs().empty());
    }
    click(page, IDC_DTS_CANCEL);
    ASSERT_TRUE(catcher.waitFor(1, 30000));
    const CaughtBox box = catcher.boxes().back();
    EXPECT_EQ(box.caption, u"取消！");
    EXPECT_EQ(box.icon, UINT(MB_ICONASTERISK));
    EXPECT_EQ(box.text.rfind(u"任务取消，已用时:", 0), 0u);
    ASSERT_TRUE(idleAgain());
    EXPECT_EQ(text(page, IDC_DTS_FL_PATH), u"");
    // No closing frame: fewer frames than the whole input would give.
    EXPECT_LT(readUnixFile(out).size(), size_t(120 * 48000 / 512 + 2) * 1024);
}

// A cancel before any sample was read leaves the file that was there as it was.
TEST_F(DtsPage, ACancelBeforeAnySampleKeepsTheOldFile) {
    makeRows(2.0);
    fillRows(true);
    const std::string out = dir.file("out.dts");
    const std::vector<unsigned char> old = {1, 2, 3};
    ASSERT_TRUE(writeUnixFile(out, old));
    // The listing taken now is compared at the end to show that the cancelled job left no new file
    // in the folder.
    const std::string before = unixListing(dir.file(""));
    const ThreadObject::ThreadStart saved = ThreadObject::threadStart;
    // The job starts through startCancelled, which stands in for the usual thread start; it is
    // restored right after the click, because the job has been started by then.
    ThreadObject::threadStart = startCancelled<DTSEncProcess>;
    setText(page, IDC_DTS_OUTPUT, windowsPath(out));
    click(page, IDC_DTS_START);
    ThreadObject::threadStart = saved;
    ASSERT_TRUE(catcher.waitFor(1, 30000));
    EXPECT_EQ(catcher.boxes().back().caption, u"取消！");
    ASSERT_TRUE(idleAgain());
    EXPECT_EQ(readUnixFile(out), old);
    EXPECT_EQ(unixListing(dir.file("")), before);
}

// A failed run takes back the output it made, and only that.
TEST_F(DtsPage, AFullDiskIsReportedAsAFailure) {
    makeRows(1.0);
    const std::string found = dir.file("found.dts");
    // A file that exists before the job, for the case whose output must survive.
    ASSERT_TRUE(writeUnixFile(found, std::vector<unsigned char>(100, 'x')));
    struct Case {
        const char* what;
        std::string output;
        bool remains;
    } cases[] = {
        {"a device", "/dev/full", true},
        {"a file the job made", dir.file("made.dts"), false},
        {"a file that was there", found, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillRows(true);
        setText(page, IDC_DTS_OUTPUT, windowsPath(c.output));
        const size_t before = catcher.boxes().size();
        {
            // The limit lasts only for this block, so it covers the run and is lifted before the
            // next case and the file checks; a 1 s 5.1 encode at the default rate is 95 * 1024 =
            // 97280 bytes, far past 4096.
            FileSizeLimit disk(4096);
            click(page, IDC_DTS_START);
            ASSERT_TRUE(catcher.waitFor(before + 1, 30000));
            EXPECT_TRUE(idleAgain());
        }
        const CaughtBox box = catcher.boxes().back();
        EXPECT_EQ(catcher.boxes().size(), before + 1);
        EXPECT_EQ(box.caption, u"失败！");
        EXPECT_EQ(box.icon, UINT(MB_ICONHAND));
        EXPECT_EQ(box.text.rfind(u"任务失败，已用时:", 0), 0u);
        // The output is gone only when the failed job had created it; the device and the file that
        // was already there remain.
        EXPECT_EQ(access(c.output.c_str(), F_OK) == 0, c.remains);
    }
    // The file that was already there still holds its 100 original bytes after its failed run.
    EXPECT_EQ(readUnixFile(found), std::vector<unsigned char>(100, 'x'));
}

// Closing the main window while a job runs stops the job before the page goes.
TEST_F(DtsPage, ClosingTheWindowDuringAJobStopsItFirst) {
    makeRows(120.0);
    fillRows(true);
    setText(page, IDC_DTS_OUTPUT, windowsPath(dir.file("out.dts")));
    click(page, IDC_DTS_START);
    ASSERT_NE(currentDtsJob, nullptr);
    // While it runs: the bar along the bottom of the page and the audio time done.
    HWND bar = FindWindowExW(page->pageWindow, nullptr, L"progressbardraw_class", nullptr);
    ASSERT_NE(bar, nullptr);
    RECT client{}, at = rectInParent(bar, page->pageWindow);
    GetClientRect(page->pageWindow, &client);
    // The bar's top sits 16 pixels above the bottom of the client area, and its width is the
    // client width less one.
    EXPECT_EQ(at.top, client.bottom - 16);
    EXPECT_EQ(at.right - at.left, client.right - 1);
    std::u16string progress;
    // Polls every 10 ms, at most 300 times, until status part 0 begins with the progress prefix.
    for (int i = 0; i < 300 && progress.rfind(u"完成:00:", 0) != 0; ++i) {
        Sleep(10);
        progress = statusText(dialog.window, 0);
    }
    EXPECT_EQ(progress.rfind(u"完成:00:", 0), 0u);
    // Closing during the job returns 0, leaves no job behind and raises no box.
    EXPECT_EQ(dialog.close(), 0);
    EXPECT_EQ(currentDtsJob, nullptr);
    EXPECT_TRUE(catcher.boxes().empty());
}

}  // namespace
