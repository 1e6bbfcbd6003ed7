/*
 * Shared code for pages with one row of file controls per channel. initRowControls binds each
 * row's controls from the PageLayout ids, and files chosen by button or dropped on a row's path
 * are checked and shown in that row. The first accepted file names the output. Start calls the
 * subclass's startJob and locks the page while running. On WM_JOBDONE, finishJob decides whether
 * the job is this page's; if so, the elapsed time and a result box are shown, the page unlocks and
 * the rows are cleared.
 */
#include "app/encode/ChannelRowsPage.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <initializer_list>

#include "encoders/EncodeTimeText.h"
#include "engine/input/SourceFile.h"
#include "engine/common/StreamDescription.h"
#include "app/shell/ThreadObject.h"
#include "platform/win32/UnixPath.h"
#include "platform/win32/WideText.h"
#include "resources/resource.h"
#include "app/shell/PageBox.h"
#include "app/shell/StatusBar.h"
#include "app/encode/WavFileDialog.h"

namespace {

void setText(HWND control, const std::string& utf8) { SetWindowTextW(control, wide(toUtf16(utf8))); }

}  // namespace

ChannelRowsPage::ChannelRowsPage(const PageLayout& layout) : layout_(layout) {
    // The brush is returned for painted static controls and deleted on WM_DESTROY.
    whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
}

void ChannelRowsPage::initRowControls() {
    HWND page = pageWindow;
    EnableWindow(GetDlgItem(page, layout_.cancel), FALSE);
    for (int r = 0; r < kChannelRows; ++r) {
        ChannelRow& row = rows[r];
        const int* ids = layout_.rowIds[r];
        row.pathEdit = GetDlgItem(page, ids[0]);
        row.channelsEdit = GetDlgItem(page, ids[1]);
        row.bitsEdit = GetDlgItem(page, ids[2]);
        row.rateEdit = GetDlgItem(page, ids[3]);
        row.durationEdit = GetDlgItem(page, ids[4]);
        row.browseButton = GetDlgItem(page, ids[5]);
        // Each drop rectangle is the path edit's screen rectangle mapped into page client
        // coordinates, which are the coordinates DragQueryPoint reports.
        GetWindowRect(row.pathEdit, &row.dropRect);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&row.dropRect), 2);
    }
    fillLayoutCombo();
    statusBar = GetDlgItem(mainDialog, IDC_STATUS_BAR);
    outputEdit = GetDlgItem(page, layout_.outputEdit);
}

void ChannelRowsPage::fillLayoutCombo() {
    HWND combo = GetDlgItem(pageWindow, layout_.layoutCombo);
    for (int i = 0; i < layout_.layoutCount; ++i) {
        const LayoutEntry& entry = layout_.layouts[i];
        // An entry reads like " 5.1- FL, FR, FC, LFE, SL, SR".
        WCHAR text[128] = L" ";
        lstrcatW(text, entry.name);
        lstrcatW(text, L"- ");
        for (int c = 0; c < entry.channelCount; ++c) {
            if (c) lstrcatW(text, L", ");
            lstrcatW(text, entry.channels[c]);
        }
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageW(combo, CB_SETCURSEL, layout_.layoutSelection, 0);
}

INT_PTR ChannelRowsPage::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC: {
        const int id = static_cast<int>(GetWindowLongW(reinterpret_cast<HWND>(lParam), GWL_ID));
        // Only statics whose ids fall in the layout's painted range get black on white; the others
        // fall through to DefWindowProcW.
        if (id < layout_.paintedFirst || id > layout_.paintedLast) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(whiteBrush);
    }
    case WM_DROPFILES:
        onDropFiles(window, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_JOBDONE:
        onJobDone(lParam);
        return 0;
    case WM_DESTROY:
        DeleteObject(whiteBrush);
        whiteBrush = nullptr;
        return 0;
    case WM_NOTIFY:
    case WM_HSCROLL:
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ChannelRowsPage::onCommand(int id, int) {
    for (int r = 0; r < kChannelRows; ++r) {
        // Index 5 of each row's ids is its browse button, which does nothing while a job runs.
        if (id != layout_.rowIds[r][5]) continue;
        if (running) return;
        WCHAR path[MAX_PATH] = {};
        if (chooseWavFile(path)) setChannelFile(path, r);
        return;
    }
    if (id == layout_.start) {
        // The page locks only when startJob reports success; a failed start leaves it as it was.
        if (!running && startJob()) setRunning(true);
    } else if (id == layout_.cancel) {
        cancelJob();
    } else if (id == layout_.clear) {
        if (!running) clearRows();
    } else if (id == layout_.outputChooser) {
        if (!running) chooseOutput();
    }
}

bool ChannelRowsPage::setChannelFile(const WCHAR* path, int row) {
    // Rows outside 0 to kChannelRows - 1 are refused without a box.
    if (row < 0 || row >= kChannelRows) return false;
    SourceFile source;
    const std::string file = unixPath(path);
    if (file.empty() || !source.open(file) || !source.stream(0)) return false;
    const StreamDescription& d = *source.stream(0)->description();
    const WCHAR* refusal = nullptr;
    // Checks run in order and only the first failure is shown. A stereo 16-bit 48000 Hz WAV is
    // refused for its channels, and a mono 24-bit one for its depth.
    if (d.codecText.rfind("pcm_", 0) != 0) refusal = L"不是WAV格式文件！";
    else if (d.channels != 1) refusal = L"声道错误！";
    // A WAV of another sample depth is a WAV all the same: say what is wrong with it.
    else if (d.codecText != "pcm_s16le" || d.sampleFormat != 1) refusal = L"WAV格式错误，只支持16位采样！";
    else if (d.sampleRate != 48000) refusal = L"非48000采样！";
    if (refusal) {
        pageBox(pageWindow, refusal, L"输入文件错误！", MB_ICONHAND);
        return false;
    }
    ChannelRow& r = rows[row];
    SetWindowTextW(r.pathEdit, path);
    setText(r.channelsEdit, d.channelsText);
    setText(r.bitsEdit, d.bitsText);
    setText(r.rateEdit, d.sampleRateText);
    setText(r.durationEdit, d.durationText);
    // Only the first accepted file since the rows were emptied names the output.
    if (!outputNameSet) {
        makeOutputName(path);
        outputNameSet = 1;
    }
    return true;
}

void ChannelRowsPage::makeOutputName(const WCHAR* path) {
    // Drive and folder with its separator: everything up to the last separator.
    WCHAR folder[MAX_PATH];
    lstrcpynW(folder, path, MAX_PATH);
    // PathFindFileNameW points at the name after the last separator; writing 0 there leaves the
    // folder with its separator.
    WCHAR* name = PathFindFileNameW(folder);
    *name = 0;
    WCHAR drive[3] = {};
    const WCHAR* rest = folder;
    // A leading drive is passed apart from the rest: "C:\music\fl.wav" gives "C:" and "\music\".
    if (folder[0] && folder[1] == L':') {
        drive[0] = folder[0];
        drive[1] = L':';
        rest = folder + 2;
    }
    // wsprintfW stops at 1024 characters; the edit gets at most MAX_PATH - 1 of them.
    WCHAR text[1100];
    wsprintfW(text, layout_.outputFormat, drive, rest, channelCountForName());
    text[MAX_PATH - 1] = 0;
    SetWindowTextW(outputEdit, text);
}

void ChannelRowsPage::onDropFiles(HWND window, HDROP drop) {
    if (running) return;
    POINT at{};
    if (!DragQueryPoint(drop, &at)) return;
    for (int r = 0; r < kChannelRows; ++r) {
        // The first row that takes drops and whose rectangle holds the point gets the first
        // dropped file; a drop anywhere else is ignored.
        if (!rowTakesDrops(r) || !PtInRect(&rows[r].dropRect, at)) continue;
        WCHAR path[MAX_PATH] = {};
        if (DragQueryFileW(drop, 0, path, MAX_PATH)) setChannelFile(path, r);
        return;
    }
    (void)window;
}

bool ChannelRowsPage::chooseWavFile(WCHAR* path) { return chooseWavFileDialog(mainDialog, path, MAX_PATH); }

void ChannelRowsPage::emptyRows() {
    for (ChannelRow& r : rows)
        for (HWND edit : {r.pathEdit, r.channelsEdit, r.bitsEdit, r.rateEdit, r.durationEdit})
            SetWindowTextW(edit, L"");
    SetWindowTextW(outputEdit, L"");
    // Cleared so the next accepted file names the output again.
    outputNameSet = 0;
}

void ChannelRowsPage::chooseOutput() {
    WCHAR current[MAX_PATH] = {};
    GetWindowTextW(outputEdit, current, MAX_PATH);
    WCHAR file[MAX_PATH] = {};
    // The dialog starts from the file name alone, without the current folder.
    lstrcpynW(file, PathFindFileNameW(current), MAX_PATH);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = mainDialog;
    ofn.hInstance = instance;
    ofn.lpstrFilter = layout_.outputFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"打开文件";
    ofn.Flags = OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (GetSaveFileNameW(&ofn)) SetWindowTextW(outputEdit, file);
}

void ChannelRowsPage::setRunning(bool on) {
    EnableWindow(GetDlgItem(pageWindow, layout_.start), !on);
    EnableWindow(GetDlgItem(pageWindow, layout_.cancel), on);
    EnableWindow(GetDlgItem(pageWindow, layout_.clear), !on);
    EnableWindow(GetDlgItem(pageWindow, layout_.layoutCombo), !on);
    // onCommand and onDropFiles test running to refuse changes during a job.
    running = on ? 1 : 0;
}

void ChannelRowsPage::onJobDone(LPARAM job) {
    JobEnd end;
    // finishJob decides whether the message is for this page's job and fills end; false leaves the
    // page untouched.
    if (!finishJob(job, end)) return;
    const std::u16string elapsed = elapsedTimeText(end.seconds);
    // The elapsed time goes to the progress part of the status bar.
    setStatusText(mainDialog, kStatusProgress, wide(elapsed));
    // No result box is shown while the main window is closing.
    if (!closing()) jobResultBox(pageWindow, elapsed, end.failed, end.cancelled, end.notes);
    setRunning(false);
    // The rows are emptied after each job, in whatever way the page's clearRows defines.
    clearRows();
}
