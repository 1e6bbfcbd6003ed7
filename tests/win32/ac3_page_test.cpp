#include "win32/WinTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/ac3/EncAC3Process.h"
#include "resources/ac3_page_ids.h"
#include "resources/resource.h"
#include "app/ac3/AC3EncDialog.h"
#include "app/shell/MainDialog.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/FileDialogCatcher.h"
#include "win32/support/MessageBoxCatcher.h"
#include "win32/support/MessageSpy.h"
#include "win32/support/RunningDialog.h"
#include "support/FileSizeLimit.h"

namespace {

std::u16string u16(const WCHAR* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// Runs a shell command (sox, ffmpeg, ffprobe); its standard output.
std::string shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A mono 16-bit 48 kHz WAV of a sine, made by sox.
void makeTone(const std::string& path, int hz, double seconds) { ASSERT_TRUE(makeToneWav(path, hz, seconds)) << path; }

std::string probe(const std::string& path, const std::string& entries) {
    return shell("ffprobe -v error -select_streams a:0 -show_entries " + entries + " -of default=nw=1 '" + path +
                 "' 2>&1");
}

// The main dialog with the AC-3 page shown.
class Ac3PageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dialog.window, nullptr);
        showTab(dialog.window, IDC_TAB_AC3);
        page = ac3Page;
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        if (ac3Page) waitIdle();
    }

    HWND item(int id) const { return GetDlgItem(page->pageWindow, id); }
    bool enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }
    void click(int id) { SendMessageW(item(id), BM_CLICK, 0, 0); }
    void chooseLayout(int row) {
        SendMessageW(item(IDC_AC3_LAYOUT), CB_SETCURSEL, row, 0);
        SendMessageW(page->pageWindow, WM_COMMAND, MAKEWPARAM(IDC_AC3_LAYOUT, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(item(IDC_AC3_LAYOUT)));
    }
    void setLfe(bool on) {
        if ((SendMessageW(item(IDC_AC3_LFE_BOX), BM_GETCHECK, 0, 0) == BST_CHECKED) != on) click(IDC_AC3_LFE_BOX);
    }
    void drop(const std::string& unixName) {
        dropAsUser(page->pageWindow, makeDropAt(w(windowsPath(unixName)), POINT{}));
    }
    void setBitratePosition(int position) {
        SendMessageW(item(IDC_AC3_BITRATE), TBM_SETPOS, TRUE, position);
        SendMessageW(page->pageWindow, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                     reinterpret_cast<LPARAM>(item(IDC_AC3_BITRATE)));
    }
    void setOutput(const std::u16string& text) { SetWindowTextW(item(IDC_AC3_OUTPUT), w(text)); }
    // Layout 1/0 (C) without LFE, a tone of `seconds` dropped on it, out.ac3 as the output.
    void readyOneChannel(const UnixDir& dir, const std::string& name, double seconds) {
        makeTone(dir.file(name), 440, seconds);
        chooseLayout(1);
        setLfe(false);
        drop(dir.file(name));
        setOutput(windowsPath(dir.file("out.ac3")));
    }

    std::u16string cell(int row, int column) const {
        WCHAR buffer[512] = {};
        LVITEMW lv{};
        lv.iSubItem = column;
        lv.pszText = buffer;
        lv.cchTextMax = 512;
        SendMessageW(item(IDC_AC3_LIST), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&lv));
        return u16(buffer);
    }
    std::vector<std::u16string> rows() const {
        std::vector<std::u16string> names;
        const int n = static_cast<int>(SendMessageW(item(IDC_AC3_LIST), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) names.push_back(cell(i, 0));
        return names;
    }
    std::u16string statusPart(int part) const {
        WCHAR buffer[256] = {};
        SendMessageW(GetDlgItem(dialog.window, IDC_STATUS_BAR), SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buffer));
        return u16(buffer);
    }
    // Until no job is left, Start is back and the page's handler is through.
    bool waitIdle(DWORD timeoutMs = 30000) {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        while (GetTickCount64() < end) {
            if (!currentAc3Job && enabled(IDC_AC3_START)) {
                // A round trip to the page's thread: its done handler has returned.
                SendMessageW(page->pageWindow, WM_NULL, 0, 0);
                return true;
            }
            Sleep(10);
        }
        return false;
    }

    RunningDialog dialog;
    AC3EncDialog* page = nullptr;
};

std::vector<std::u16string> names(std::initializer_list<const char16_t*> list) {
    std::vector<std::u16string> v;
    for (const char16_t* s : list) v.emplace_back(s);
    return v;
}

}  // namespace

TEST_F(Ac3PageTest, StartsWithFiveOneLayoutAndItsControls) {
    EXPECT_EQ(windowText(item(IDC_AC3_LAYOUT)), u"3/2 = (L,R,C,SL,SR)");
    EXPECT_EQ(SendMessageW(item(IDC_AC3_LAYOUT), CB_GETCOUNT, 0, 0), 8);
    EXPECT_EQ(SendMessageW(item(IDC_AC3_LFE_BOX), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(rows(), names({u"L", u"R", u"C", u"LFE", u"SL", u"SR"}));
    EXPECT_EQ(windowText(item(IDC_AC3_BITRATE_LABEL)), u"448 kbps");
    EXPECT_EQ(SendMessageW(item(IDC_AC3_BITRATE), TBM_GETPOS, 0, 0), 16);
    EXPECT_EQ(page->bitrateKbps, 448);
    EXPECT_EQ(page->mainChannels, 5);
    EXPECT_EQ(page->lfe, 1);
    EXPECT_EQ(page->expectedInputs, 6);
    EXPECT_FALSE(enabled(IDC_AC3_CH_S));
    for (int id : {IDC_AC3_CH_L, IDC_AC3_CH_R, IDC_AC3_CH_C, IDC_AC3_CH_LFE, IDC_AC3_CH_SL, IDC_AC3_CH_SR, IDC_AC3_START})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(IDC_AC3_CANCEL));
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), u"");

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const int n = static_cast<int>(system.dwNumberOfProcessors);
    EXPECT_EQ(SendMessageW(item(IDC_AC3_THREADS), CB_GETCOUNT, 0, 0), n);
    EXPECT_EQ(SendMessageW(item(IDC_AC3_THREADS), CB_GETCURSEL, 0, 0), n - 1);
    EXPECT_EQ(page->threads, n);
    SendMessageW(item(IDC_AC3_THREADS), CB_SETCURSEL, 0, 0);
    SendMessageW(page->pageWindow, WM_COMMAND, MAKEWPARAM(IDC_AC3_THREADS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(item(IDC_AC3_THREADS)));
    EXPECT_EQ(page->threads, 1);

    // Each instruction-set box is on and usable exactly when the processor has it.
    unsigned edx = 0, ecx = 0;
    readCpuidFeatures(&edx, &ecx);
    const bool present[4] = {(edx >> 23 & 1) != 0, (edx >> 25 & 1) != 0, (edx >> 26 & 1) != 0, (ecx & 1) != 0};
    const int simd[4] = {IDC_AC3_MMX, IDC_AC3_SSE, IDC_AC3_SSE2, IDC_AC3_SSE3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(enabled(simd[i]), present[i]) << i;
        EXPECT_EQ(SendMessageW(item(simd[i]), BM_GETCHECK, 0, 0) == BST_CHECKED, present[i]) << i;
        EXPECT_EQ(page->simdFlags[i], present[i] ? 1 : 0);
    }
    EXPECT_TRUE(present[2]);  // every x86-64 processor has SSE2
    click(IDC_AC3_SSE2);
    EXPECT_EQ(page->simdFlags[2], 0);

    struct Text {
        int id;
        const char16_t* text;
    } texts[] = {{IDC_AC3_START, u"开始"},   {IDC_AC3_CANCEL, u"取消"}, {IDC_AC3_CLEAR, u"清除"},
                 {IDC_AC3_BROWSE, u"..."},   {IDC_AC3_LFE_BOX, u"+LFE"}, {IDC_AC3_CH_LFE, u"LFE"},
                 {IDC_AC3_CH_SL, u"SL"},     {IDC_AC3_SSE3, u"SSE3"}};
    for (const Text& t : texts) EXPECT_EQ(windowText(item(t.id)), t.text) << t.id;
    EXPECT_EQ(windowText(item(IDC_AC3_RATE)), u"48000");
    EXPECT_EQ(windowText(item(IDC_AC3_BLOCKS)), u"8");
    EXPECT_EQ(windowText(item(IDC_AC3_BITALLOC)), u"More accurate encoding");
    const char16_t* headers[] = {u"##", u"文件路径", u"声道", u"采样", u"时长"};
    for (int c = 0; c < 5; ++c) {
        WCHAR buffer[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = buffer;
        column.cchTextMax = 64;
        SendMessageW(item(IDC_AC3_LIST), LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(u16(buffer), headers[c]);
    }
}

TEST_F(Ac3PageTest, LayoutsAndLfeGiveTheRowsAndSlots) {
    struct Case {
        int layout;
        bool lfe;
        std::vector<std::u16string> rows;
        int button;
        int slot;  // the slot and row that button fills
    } cases[] = {
        {1, false, names({u"C"}), IDC_AC3_CH_C, 0},
        {1, true, names({u"C", u"LFE"}), IDC_AC3_CH_LFE, 1},
        {4, true, names({u"L", u"R", u"LFE", u"S"}), IDC_AC3_CH_S, 3},
        {4, false, names({u"L", u"R", u"S"}), IDC_AC3_CH_S, 2},
        {6, false, names({u"L", u"R", u"SL", u"SR"}), IDC_AC3_CH_SR, 3},
        {7, true, names({u"L", u"R", u"C", u"LFE", u"SL", u"SR"}), IDC_AC3_CH_SL, 4},
        {0, false, names({u"L", u"R"}), IDC_AC3_CH_R, 1},
    };
    UnixDir dir;
    makeTone(dir.file("tone.wav"), 440, 0.2);
    const std::u16string tone = windowsPath(dir.file("tone.wav"));
    const int channelButtons[] = {IDC_AC3_CH_L, IDC_AC3_CH_R, IDC_AC3_CH_C, IDC_AC3_CH_S, IDC_AC3_CH_SL, IDC_AC3_CH_SR};
    FileDialogCatcher files;
    for (const Case& k : cases) {
        click(IDC_AC3_CLEAR);  // gives the +LFE box and the buttons back
        setLfe(k.lfe);
        chooseLayout(k.layout);
        EXPECT_EQ(rows(), k.rows) << k.layout << " " << k.lfe;
        EXPECT_EQ(page->expectedInputs, static_cast<int>(k.rows.size()));
        EXPECT_EQ(page->filledRows, 0);
        EXPECT_EQ(enabled(IDC_AC3_CH_LFE), k.lfe);
        // Enabled buttons are exactly the layout's full-band channels.
        int enabledCount = 0;
        for (int id : channelButtons) enabledCount += enabled(id) ? 1 : 0;
        EXPECT_EQ(enabledCount, static_cast<int>(k.rows.size()) - (k.lfe ? 1 : 0)) << k.layout;
        files.answer(tone);
        click(k.button);
        EXPECT_EQ(cell(k.slot, 1), tone) << k.layout << " " << k.lfe;
        EXPECT_EQ(u16(page->inputPaths[k.slot]), tone);
        EXPECT_FALSE(enabled(k.button));
        EXPECT_FALSE(enabled(IDC_AC3_LFE_BOX));  // a channel button locks the box
    }
    EXPECT_EQ(files.dialogs().size(), std::size(cases));
}

TEST_F(Ac3PageTest, ChosenFilesFillTheirRowsAndNameTheOutput) {
    UnixDir dir;
    makeTone(dir.file("left.wav"), 440, 1.5);
    FILE* f = fopen(dir.file("notes.wav").c_str(), "wb");
    fputs("not a wave file", f);
    fclose(f);
    const std::u16string left = windowsPath(dir.file("left.wav")), bad = windowsPath(dir.file("notes.wav"));
    const std::u16string folder = left.substr(0, left.rfind(u'\\') + 1);

    // A refused file leaves R usable, and its row and slot empty.
    FileDialogCatcher files;
    MessageBoxCatcher boxes;
    files.answer(bad);
    click(IDC_AC3_CH_R);
    ASSERT_EQ(files.dialogs().size(), 1u);
    EXPECT_EQ(files.dialogs()[0].title, u"打开文件");
    EXPECT_EQ(files.dialogs()[0].initialName, u"");
    EXPECT_TRUE(enabled(IDC_AC3_CH_R));
    EXPECT_EQ(cell(1, 1), u"");
    EXPECT_EQ(u16(page->inputPaths[1]), u"");
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), u"");

    files.answer(left);
    click(IDC_AC3_CH_L);
    EXPECT_FALSE(enabled(IDC_AC3_CH_L));
    EXPECT_EQ(cell(0, 1), left);
    EXPECT_EQ(cell(0, 2), u"1");
    EXPECT_EQ(cell(0, 3), u"48000");
    EXPECT_EQ(cell(0, 4).substr(0, 8), u"00:00:01");
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), folder + u"enc-6ch-448kbps.ac3");
    EXPECT_EQ(page->filledRows, 0);  // buttons do not move the drop row

    // The bit rate renames the output; "<Auto>" names the rate the encoder takes for five channels.
    setBitratePosition(0);
    EXPECT_EQ(windowText(item(IDC_AC3_BITRATE_LABEL)), u"<Auto>");
    EXPECT_EQ(page->bitrateKbps, 0);
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), folder + u"enc-6ch-448kbps.ac3");
    setBitratePosition(19);
    EXPECT_EQ(windowText(item(IDC_AC3_BITRATE_LABEL)), u"640 kbps");
    // A name of the user's own is replaced, the folder kept.
    setOutput(folder + u"mine.ac3");
    click(IDC_AC3_CLEAR);
    setLfe(false);
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), folder + u"enc-5ch-640kbps.ac3");

    // After a layout change the next accepted file names the output again.
    setOutput(u"C:\\elsewhere\\x.ac3");
    chooseLayout(2);
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), u"C:\\elsewhere\\enc-2ch-640kbps.ac3");
    files.answer(left);
    click(IDC_AC3_CH_R);
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), folder + u"enc-2ch-640kbps.ac3");

    // The output chooser starts from the current file name; a cancelled one changes nothing.
    files.answer(folder + u"chosen.ac3");
    click(IDC_AC3_BROWSE);
    ASSERT_EQ(files.dialogs().size(), 4u);
    EXPECT_EQ(files.dialogs()[3].initialName, u"enc-2ch-640kbps.ac3");
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), folder + u"chosen.ac3");
    click(IDC_AC3_BROWSE);
    click(IDC_AC3_CH_L);
    EXPECT_EQ(files.dialogs().size(), 6u);
    EXPECT_TRUE(enabled(IDC_AC3_CH_L));
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), folder + u"chosen.ac3");
    EXPECT_TRUE(boxes.boxes().empty());

    // An empty output stays empty whatever changes.
    setOutput(u"");
    setBitratePosition(3);
    chooseLayout(7);
    click(IDC_AC3_CLEAR);
    setLfe(true);
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), u"");
}

TEST_F(Ac3PageTest, DropsFillRowsInOrder) {
    UnixDir dir;
    for (int i = 0; i < 7; ++i) makeTone(dir.file("d" + std::to_string(i) + ".wav"), 300 + 100 * i, 0.2);
    drop(dir.file("d0.wav"));
    drop(dir.file("d1.wav"));
    EXPECT_EQ(page->filledRows, 2);
    EXPECT_EQ(cell(1, 1), windowsPath(dir.file("d1.wav")));
    // Turning +LFE off rebuilds the rows; the next drop fills row 0 again.
    setLfe(false);
    EXPECT_EQ(rows(), names({u"L", u"R", u"C", u"SL", u"SR"}));
    drop(dir.file("d2.wav"));
    EXPECT_EQ(cell(0, 1), windowsPath(dir.file("d2.wav")));
    EXPECT_TRUE(enabled(IDC_AC3_LFE_BOX));  // drops leave the box and the buttons alone
    EXPECT_TRUE(enabled(IDC_AC3_CH_L));
    setLfe(true);
    for (int i = 0; i < 6; ++i) drop(dir.file("d" + std::to_string(i) + ".wav"));
    EXPECT_EQ(page->filledRows, 6);
    drop(dir.file("d6.wav"));  // every row is taken: nothing happens
    EXPECT_EQ(page->filledRows, 6);
    EXPECT_EQ(cell(5, 1), windowsPath(dir.file("d5.wav")));
    EXPECT_EQ(u16(page->inputPaths[6]), u"");
}

TEST_F(Ac3PageTest, StartEncodesSixFilesAndGivesThePageBack) {
    UnixDir dir;
    const int tones[6] = {500, 700, 900, 60, 1100, 1300};
    for (int i = 0; i < 6; ++i) {
        makeTone(dir.file("c" + std::to_string(i) + ".wav"), tones[i], 2.0);
        drop(dir.file("c" + std::to_string(i) + ".wav"));
    }
    setOutput(windowsPath(dir.file("out.ac3")));
    // An earlier job's time in part 0 gives way to this job's own progress.
    SendMessageW(GetDlgItem(dialog.window, IDC_STATUS_BAR), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"用时:00:00:09。"));
    MessageBoxCatcher boxes;
    click(IDC_AC3_START);
    ASSERT_TRUE(boxes.waitFor(1, 30000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(statusPart(0), u"完成:00:00:02");
    const CaughtBox box = boxes.boxes()[0];
    EXPECT_EQ(box.caption, u"成功！");
    EXPECT_EQ(box.text.substr(0, 5), u"任务完成，");
    EXPECT_EQ(box.text.substr(5), statusPart(1));
    EXPECT_EQ(statusPart(1).substr(0, 3), u"用时:");
    EXPECT_EQ(statusPart(1).back(), u'。');
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONASTERISK));
    EXPECT_EQ(box.owner, dialog.window);

    // The page is back: rows without files, slots empty, buttons by the layout.
    EXPECT_EQ(rows(), names({u"L", u"R", u"C", u"LFE", u"SL", u"SR"}));
    EXPECT_EQ(cell(0, 1), u"");
    EXPECT_EQ(u16(page->inputPaths[0]), u"");
    EXPECT_FALSE(enabled(IDC_AC3_CANCEL));
    EXPECT_FALSE(enabled(IDC_AC3_CH_S));
    EXPECT_TRUE(enabled(IDC_AC3_CH_SR));
    EXPECT_EQ(page->filledRows, 0);
    EXPECT_EQ(windowText(item(IDC_AC3_OUTPUT)), windowsPath(dir.file("out.ac3")));

    const std::string out = dir.file("out.ac3");
    EXPECT_EQ(probe(out, "stream=codec_name,channels,channel_layout,bit_rate"),
              "codec_name=ac3\nchannels=6\nchannel_layout=5.1(side)\nbit_rate=448000\n");
    // 2 s = 96000 frames -> 63 frames of 1536.
    EXPECT_EQ(shell("ffmpeg -v error -i '" + out + "' -f s16le - | wc -c"), std::to_string(63 * 1536 * 6 * 2) + "\n");
}

// Start encodes the rows as the page shows them: after Clear, a layout change
// or +LFE turned off, the files dropped before are gone from the rows and
// from what Start reads.
TEST_F(Ac3PageTest, StartAfterClearOrALayoutChangeEncodesOnlyTheRowsShown) {
    UnixDir dir;
    const int tones[6] = {500, 700, 900, 60, 1100, 1300};  // L R C LFE SL SR
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(dir.file("c" + std::to_string(i) + ".wav"));
        makeTone(files.back(), tones[i], 2.0);
    }
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"Clear", [this] { click(IDC_AC3_CLEAR); }},
        {"layout 2/0 + LFE", [this] { chooseLayout(2); }},
        {"+LFE off", [this] { setLfe(false); }},
    };
    MessageBoxCatcher boxes;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        chooseLayout(7);
        setLfe(true);
        for (const std::string& f : files) drop(f);
        setOutput(windowsPath(dir.file("out.ac3")));
        c.apply();
        const size_t before = boxes.boxes().size();
        click(IDC_AC3_START);
        ASSERT_TRUE(boxes.waitFor(before + 1));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(boxes.boxes()[before].text, u"输入文件有误！");
        EXPECT_EQ(boxes.boxes()[before].caption, u"错误！");
        // Rows filled in part are refused the same way.
        drop(files[0]);
        click(IDC_AC3_START);
        ASSERT_TRUE(boxes.waitFor(before + 2));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(boxes.boxes()[before + 1].text, u"输入文件有误！");
        EXPECT_NE(access(dir.file("out.ac3").c_str(), F_OK), 0);
        click(IDC_AC3_CLEAR);
    }

    // The rows of the new layout filled: each tone where its row put it.
    chooseLayout(7);
    setLfe(false);
    const int rowsOf50[5] = {0, 1, 2, 4, 5};  // L R C SL SR
    for (int i : rowsOf50) drop(files[size_t(i)]);
    setOutput(windowsPath(dir.file("out.ac3")));  // the layout change renamed it
    const size_t before = boxes.boxes().size();
    click(IDC_AC3_START);
    ASSERT_TRUE(boxes.waitFor(before + 1, 30000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(boxes.boxes()[before].caption, u"成功！");
    const DecodedFile d = decodeWithFfmpeg(dir.file("out.ac3"), "ac3");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.layout, "5.0(side)");
    ASSERT_EQ(d.channels, 5);
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(d.tones[size_t(c)], tones[rowsOf50[c]], 5) << c;
}

TEST_F(Ac3PageTest, CancelStopsTheRunAndSaysSo) {
    UnixDir dir;
    readyOneChannel(dir, "long.wav", 900);
    MessageBoxCatcher boxes;
    click(IDC_AC3_START);
    EXPECT_TRUE(enabled(IDC_AC3_CANCEL));
    EXPECT_FALSE(enabled(IDC_AC3_START));
    // The job's bar runs along the bottom of the page while it works.
    HWND bar = FindWindowExW(page->pageWindow, nullptr, L"progressbardraw_class", nullptr);
    ASSERT_NE(bar, nullptr);
    RECT client{};
    GetClientRect(page->pageWindow, &client);
    const RECT at = rectInParent(bar, page->pageWindow);
    EXPECT_EQ(at.top, client.bottom - 16);
    EXPECT_EQ(at.right - at.left, client.right - 1);
    click(IDC_AC3_CANCEL);
    ASSERT_TRUE(boxes.waitFor(1, 30000));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(boxes.boxes()[0].caption, u"取消！");
    EXPECT_EQ(boxes.boxes()[0].text.substr(0, 5), u"任务取消，");
    // What was written before the cancel is whole frames, short of the full length.
    const std::string frames = shell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" +
                                     dir.file("out.ac3") + "'");
    EXPECT_LT(std::atoi(frames.c_str()), 900 * 48000 / 1536);
}

// A cancel before any sample was read leaves the file that was there as it was.
TEST_F(Ac3PageTest, ACancelBeforeAnySampleKeepsTheOldFile) {
    UnixDir dir;
    readyOneChannel(dir, "tone.wav", 2);
    const std::vector<unsigned char> old = {1, 2, 3};
    ASSERT_TRUE(writeUnixFile(dir.file("out.ac3"), old));
    MessageBoxCatcher boxes;
    const ThreadObject::ThreadStart saved = ThreadObject::threadStart;
    ThreadObject::threadStart = startCancelled<EncAC3Process>;
    click(IDC_AC3_START);
    ThreadObject::threadStart = saved;
    ASSERT_TRUE(boxes.waitFor(1, 30000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(boxes.boxes()[0].caption, u"取消！");
    EXPECT_EQ(readUnixFile(dir.file("out.ac3")), old);
    EXPECT_EQ(unixListing(dir.file("")), "out.ac3\ntone.wav\n");
}

TEST_F(Ac3PageTest, ACancelAfterTheLastRoundIsReportedAsACancel) {
    UnixDir dir;
    readyOneChannel(dir, "short.wav", 0.5);
    // The end steps write the elapsed time just before the result box.
    MessageSpy cancelAtTheEnd(GetDlgItem(dialog.window, IDC_STATUS_BAR), [this](UINT message, WPARAM part, LPARAM text) {
        if (message == SB_SETTEXTW && LOWORD(part) == 1 && u16(reinterpret_cast<const WCHAR*>(text)).rfind(u"用时", 0) == 0)
            click(IDC_AC3_CANCEL);
    });
    MessageBoxCatcher boxes;
    click(IDC_AC3_START);
    ASSERT_TRUE(boxes.waitFor(1, 30000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(boxes.boxes()[0].caption, u"取消！");
    EXPECT_EQ(boxes.boxes()[0].text.substr(0, 5), u"任务取消，");
    // Every frame was written all the same.
    EXPECT_EQ(probe(dir.file("out.ac3"), "stream=codec_name,channels"), "codec_name=ac3\nchannels=1\n");
}

// A file that ends before the length its header states is read as far as it
// goes, and the result box says where it ended, naming it as the row does.
TEST_F(Ac3PageTest, AFileShorterThanItsHeaderIsSaidInTheResultBox) {
    UnixDir dir;
    readyOneChannel(dir, "cut.wav", 1.0);
    const std::string cut = dir.file("cut.wav");
    ASSERT_EQ(truncate(cut.c_str(), off_t(readUnixFile(cut).size()) - 48000), 0);
    MessageBoxCatcher boxes;
    click(IDC_AC3_START);
    ASSERT_TRUE(boxes.waitFor(1, 30000));
    ASSERT_TRUE(waitIdle());
    const CaughtBox box = boxes.boxes()[0];
    EXPECT_EQ(box.caption, u"成功！");
    EXPECT_EQ(box.text, u"任务完成，" + statusPart(1) + u"\n" + windowsPath(cut) +
                            u" ends at 00:00:00.500, before the 00:00:01.000 its header states");
    EXPECT_EQ(probe(dir.file("out.ac3"), "stream=codec_name,channels"), "codec_name=ac3\nchannels=1\n");
}

TEST_F(Ac3PageTest, EveryRefusedStartAndFailureSaysWhy) {
    UnixDir dir;
    for (const char* name : {"l.wav", "r.wav", "c.wav", "s1.wav", "s2.wav", "lfe.wav"}) makeTone(dir.file(name), 440, 1);
    ASSERT_TRUE(makeToneWav(dir.file("stereo.wav"), 440, 1, 48000, 16, 2));
    ASSERT_TRUE(makeToneWav(dir.file("three.wav"), 440, 1, 48000, 16, 3));
    ASSERT_TRUE(makeToneWav(dir.file("r44.wav"), 440, 1, 44100));
    ASSERT_TRUE(makeToneWav(dir.file("l44.wav"), 440, 1, 44100));
    ASSERT_EQ(mkfifo(dir.file("pipe.ac3").c_str(), 0644), 0);
    ASSERT_TRUE(makeToneWav(dir.file("l96.wav"), 440, 1, 96000));
    ASSERT_TRUE(makeToneWav(dir.file("r96.wav"), 440, 1, 96000));
    for (const char* name : {"keep.ac3", "text.wav"}) {
        FILE* f = fopen(dir.file(name).c_str(), "wb");
        fputs("an earlier encode", f);
        fclose(f);
    }
    ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0644), 0);
    const std::u16string folder = windowsPath(dir.file(""));
    // Not even root may read a write-only kernel setting.
    const char* unreadable = "/proc/sys/vm/compact_memory";

    struct Case {
        const char* what;
        int layout;
        bool lfe;
        std::vector<const char*> slots;  // files in slot order (a path from / as it is)
        std::u16string output;
        std::u16string box;              // the prepare box, or the run's failure (its start)
        const char16_t* caption;
    } cases[] = {
        {"missing input", 2, false, {"l.wav", "gone.wav"}, folder + u"out.ac3", u"输入文件有误！", u"错误！"},
        {"input cannot be opened", 2, false, {"l.wav", unreadable}, folder + u"out.ac3", u"无法打开文件！", u"错误！"},
        // Opening it for reading would wait for a writer and freeze the window
        // (Wine does not even show it as a file).
        {"input is a FIFO", 2, false, {"l.wav", "pipe.wav"}, folder + u"out.ac3", u"输入文件有误！", u"错误！"},
        {"output folder missing", 2, false, {"l.wav", "r.wav"}, folder + u"none\\out.ac3", u"无法新建输出文件！", u"错误！"},
        {"output is an input", 2, false, {"l.wav", "r.wav"}, folder + u"r.wav", u"无法新建输出文件！", u"错误！"},
        {"output is a FIFO no program reads", 2, false, {"l.wav", "r.wav"}, folder + u"pipe.ac3",
         u"无法新建输出文件！\n" + folder + u"pipe.ac3: no program reads this pipe", u"错误！"},
        // The page has no resampler: a rate chosen that is not the input's is refused.
        {"a rate other than the input's", 2, false, {"l44.wav", "r44.wav"}, folder + u"keep.ac3",
         u"所选采样率与输入文件不符（输入文件为44100Hz），本页不做重采样！", u"错误！"},
        {"not a WAV file", 2, false, {"l.wav", "text.wav"}, folder + u"keep.ac3", u"输入文件不是可读的WAV文件！", u"错误！"},
        {"stereo among mono rows", 2, false, {"l.wav", "stereo.wav"}, folder + u"keep.ac3",
         u"多个输入文件时每个文件都必须是单声道！", u"错误！"},
        {"rows of different rates", 2, false, {"l.wav", "r44.wav"}, folder + u"keep.ac3",
         u"输入文件的采样率不一致！\nSample rate of ", u"错误！"},  // and the reader's line naming the file
        {"dual mono", 0, false, {"l.wav", "r.wav"}, folder + u"keep.ac3", u"编码器不支持此声道布局！", u"错误！"},
        {"2/2 with LFE", 6, true, {"l.wav", "r.wav", "lfe.wav", "s1.wav", "s2.wav"}, folder + u"keep.ac3",
         u"编码器不支持此声道布局！", u"错误！"},
        {"a rate the encoder has not", 2, false, {"l96.wav", "r96.wav"}, folder + u"keep.ac3",
         u"编码器不支持此采样率或码率！", u"错误！"},
        {"stereo file for 1/0", 1, false, {"stereo.wav"}, folder + u"keep.ac3", u"输入文件的声道数与LFE设置不符！",
         u"错误！"},
        {"three channels for 1/0", 1, false, {"three.wav"}, folder + u"keep.ac3", u"输入文件的声道数与声道布局不符！",
         u"错误！"},
        {"full disk", 2, false, {"l.wav", "r.wav"}, u"Z:\\dev\\full", u"任务失败，", u"失败！"},
    };
    for (const Case& k : cases) {
        chooseLayout(k.layout);
        setLfe(k.lfe);
        for (size_t i = 0; i < k.slots.size(); ++i) {
            const std::string file = k.slots[i][0] == '/' ? std::string(k.slots[i]) : dir.file(k.slots[i]);
            lstrcpyW(page->inputPaths[i], w(windowsPath(file)));
        }
        setOutput(k.output);
        MessageBoxCatcher boxes;
        click(IDC_AC3_START);
        ASSERT_TRUE(waitIdle()) << k.what;
        ASSERT_TRUE(boxes.waitFor(1)) << k.what;
        const CaughtBox box = boxes.boxes()[0];
        EXPECT_EQ(boxes.boxes().size(), 1u) << k.what;
        EXPECT_EQ(box.caption, k.caption) << k.what;
        EXPECT_EQ(box.text.substr(0, k.box.size()), k.box) << k.what;
        EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONHAND)) << k.what;
        EXPECT_EQ(box.owner, dialog.window) << k.what;  // a child's box belongs to its top-level window
        EXPECT_EQ(currentAc3Job, nullptr) << k.what;
        EXPECT_FALSE(enabled(IDC_AC3_CANCEL)) << k.what;
    }
    // A start that failed left the inputs and an existing output alone.
    EXPECT_EQ(probe(dir.file("r.wav"), "stream=duration"), "duration=1.000000\n");
    EXPECT_EQ(shell("cat '" + dir.file("keep.ac3") + "'"), "an earlier encode");

    // A run that fails takes back the output it made, and leaves a file that was there as it was.
    MessageBoxCatcher boxes;
    for (const char16_t* name : {u"made.ac3", u"keep.ac3"}) {
        chooseLayout(2);
        setLfe(false);
        lstrcpyW(page->inputPaths[0], w(windowsPath(dir.file("l.wav"))));
        lstrcpyW(page->inputPaths[1], w(windowsPath(dir.file("r.wav"))));
        setOutput(folder + name);
        const size_t before = boxes.boxes().size();
        {
            FileSizeLimit disk(4096);
            click(IDC_AC3_START);
            ASSERT_TRUE(boxes.waitFor(before + 1, 30000));
            ASSERT_TRUE(waitIdle());
        }
        EXPECT_EQ(boxes.boxes()[before].caption, u"失败！");
    }
    EXPECT_NE(access(dir.file("made.ac3").c_str(), F_OK), 0);
    EXPECT_EQ(shell("cat '" + dir.file("keep.ac3") + "'"), "an earlier encode");
}

TEST_F(Ac3PageTest, AJobDoneAboutNoJobOfThePageChangesNothing) {
    UnixDir dir;
    makeTone(dir.file("a.wav"), 440, 0.2);
    drop(dir.file("a.wav"));
    SendMessageW(page->pageWindow, WM_JOBDONE, 0, 0);
    SendMessageW(page->pageWindow, WM_JOBDONE, 0, reinterpret_cast<LPARAM>(page));
    EXPECT_EQ(page->filledRows, 1);
    EXPECT_EQ(cell(0, 1), windowsPath(dir.file("a.wav")));
}
