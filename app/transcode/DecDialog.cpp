// Windows headers must not define min and max over the standard library.
#define NOMINMAX
#include "app/transcode/DecDialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "encoders/EncodeTimeText.h"
#include "engine/input/SourceList.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "app/transcode/Command.h"
#include "platform/win32/UnixPath.h"
#include "platform/win32/WideText.h"
#include "resources/dec_page_ids.h"
#include "resources/resource.h"
#include "app/shell/ControlText.h"
#include "app/transcode/OutputOptions.h"
#include "app/shell/PageBox.h"
#include "app/shell/ProgressBar.h"
#include "app/shell/StatusBar.h"
#include "app/transcode/StreamList.h"

namespace {

// One list column: its header text and its starting width in pixels.
struct Column {
    const WCHAR* header;
    int width;
};

// Column 0 holds the input path; columns 1 to 10 hold the cells of rowCells in the same order, and
// autosizeColumns reads these headers by the same index.
const Column kColumns[] = {
    {L"##", 150},   {L"编码", 130}, {L"布局", 100}, {L"格式", 130}, {L"时长", 130}, {L"码率", 120},
    {L"语言", 120}, {L"其它", 120}, {L"流号", 50},  {L"声道", 50},  {L"索引", 50},
};

// The cells 1 to 10 of a stream's row.
std::vector<std::string> rowCells(const StreamDescription& d) {
    // Ten cells in column order; only the first metadata text is shown, or an empty cell when
    // there is none.
    return {d.codecText,
            d.layoutText,
            d.sampleFormatText,
            d.durationText,
            d.bitRateText,
            d.languageText,
            d.metadataTexts.empty() ? std::string() : d.metadataTexts.front(),
            d.streamNumberText,
            d.channelsText,
            d.slotText};
}

}  // namespace

int DecDialog::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_DEC_PAGE, true); }

void DecDialog::enable(int id, bool on) { EnableWindow(GetDlgItem(pageWindow, id), on); }

int DecDialog::initControls() {
    // Choose-output waits for an input, and Cancel waits for a running job.
    enable(IDC_DEC_CHOOSE_OUTPUT, false);
    enable(IDC_DEC_CANCEL, false);
    HWND list = GetDlgItem(pageWindow, IDC_DEC_STREAMS);
    // The check boxes give each row the state image that marks the chosen stream; with full-row
    // selection a click anywhere on a row selects it, which onItemChanged also takes as a choice.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // 11 is the number of entries in kColumns.
    for (int i = 0; i < 11; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = kColumns[i].width;
        column.pszText = const_cast<WCHAR*>(kColumns[i].header);
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    OutputOptions(pageWindow).fillDefaults();
    return 1;
}

INT_PTR DecDialog::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(window, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY:
        onNotify(reinterpret_cast<const NMHDR*>(lParam));
        return 0;
    case WM_DROPFILES:
        onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    // lParam is the finished job; onJobDone drops any pointer that is not the current job.
    case WM_JOBDONE:
        onJobDone(lParam);
        return 0;
    case WM_DESTROY:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void DecDialog::onNotify(const NMHDR* header) {
    if (header->idFrom == IDC_DEC_STREAMS && header->code == LVN_ITEMCHANGED) onItemChanged(header);
}

void DecDialog::onCommand(HWND, int id, HWND, int code) {
    switch (id) {
    case IDC_DEC_BROWSE: browse(); break;
    case IDC_DEC_CHOOSE_OUTPUT: chooseOutput(); break;
    case IDC_DEC_CANCEL: cancelJob(); break;
    case IDC_DEC_START: start(); break;
    // The two stretch modes exclude each other: checking one unchecks the other and disables its
    // edits, and each box enables its own edits while it is checked.
    case IDC_DEC_RATIO_CHECK: {
        if (IsDlgButtonChecked(pageWindow, IDC_DEC_DURATION_CHECK) == BST_CHECKED) {
            CheckDlgButton(pageWindow, IDC_DEC_DURATION_CHECK, BST_UNCHECKED);
            enable(IDC_DEC_CURRENT_DURATION, false);
            enable(IDC_DEC_TARGET_DURATION, false);
        }
        enable(IDC_DEC_RATIO, IsDlgButtonChecked(pageWindow, IDC_DEC_RATIO_CHECK) == BST_CHECKED);
        break;
    }
    case IDC_DEC_DURATION_CHECK: {
        if (IsDlgButtonChecked(pageWindow, IDC_DEC_RATIO_CHECK) == BST_CHECKED) {
            enable(IDC_DEC_RATIO, false);
            CheckDlgButton(pageWindow, IDC_DEC_RATIO_CHECK, BST_UNCHECKED);
        }
        const bool on = IsDlgButtonChecked(pageWindow, IDC_DEC_DURATION_CHECK) == BST_CHECKED;
        enable(IDC_DEC_CURRENT_DURATION, on);
        enable(IDC_DEC_TARGET_DURATION, on);
        break;
    }
    case IDC_DEC_TYPE: {
        // Only a confirmed choice refits the options; a drop-down closed without one sends
        // CBN_SELENDCANCEL instead.
        if (code != CBN_SELENDOK) break;
        // Read before a row gets the check: its notification may change the type.
        const int type = outputType();
        HWND list = GetDlgItem(pageWindow, IDC_DEC_STREAMS);
        // With no streams there is nothing to fit to, so only the type is set.
        if (streamRowCount(list) == 0) {
            OutputOptions(pageWindow).setType(type);
            break;
        }
        fitToRow(checkedRowOrFirst(list), type);
        break;
    }
    default: break;
    }
}

void DecDialog::cancelJob() {
    // Without a job nothing happens; with one, only the flag is set, and the worker ends on its
    // own and posts WM_JOBDONE.
    if (job) job->cancel();
}

int DecDialog::outputType() const {
    return static_cast<int>(SendDlgItemMessageW(pageWindow, IDC_DEC_TYPE, CB_GETCURSEL, 0, 0));
}

void DecDialog::fitToRow(int row, int type) {
    HWND list = GetDlgItem(pageWindow, IDC_DEC_STREAMS);
    // A row below 0 stands for no stream: an empty layout and 0 channels.
    const std::u16string layout = row < 0 ? std::u16string() : listCellText(list, row, kColumnLayout);
    // StrToIntW gives 0 for a cell that holds no number.
    const int channels = row < 0 ? 0 : StrToIntW(wide(listCellText(list, row, kColumnChannels)));
    OutputOptions(pageWindow).fitToStream(type, layout, channels);
}

int DecDialog::openInput(const WCHAR* path, HWND) {
    // The source list lives only for this call; the rows keep texts, not streams.
    auto sources = std::make_unique<SourceList>();
    if (!sources->open(unixPath(path))) {
        showNoInput();
        return 0;
    }
    HWND list = GetDlgItem(pageWindow, IDC_DEC_STREAMS);
    // Only the first file's streams are listed, and listing stops at the first slot that has no
    // stream.
    if (sources->fileCount > 0) {
        const SourceFile& file = *sources->files[0];
        int row = 0;
        for (int slot = 0; slot < file.streamCount; ++slot) {
            Streams* stream = file.stream(slot);
            if (!stream) break;
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            // Cell 0 of every row is the path as given, which prepare reads back as the input.
            item.pszText = const_cast<WCHAR*>(path);
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            const std::vector<std::string> cells = rowCells(*stream->description());
            // The cells go to columns c + 1, that is 1 to 10, after the row exists.
            for (size_t c = 0; c < cells.size(); ++c) setListCellText(list, row, static_cast<int>(c) + 1, wide(toUtf16(cells[c])));
            ++row;
        }
    }
    autosizeColumns();
    const int rows = streamRowCount(list);
    // The box comes before showNoInput below, which then blanks the page's input, output and
    // duration.
    if (rows == 0) pageBox(pageWindow, L"没有找到有效音轨！", L"错误！", MB_ICONHAND);
    checkedRow = -1;  // the rows are new: row 0 is a new choice, also when it was the old one
    setRowImage(list, -1, kUncheckedImage);
    setRowImage(list, 0, kCheckedImage);
    // With rows, the option boxes follow the checked row; without any, fitToRow gets -1.
    fitToRow(rows ? firstCheckedRow(list) : -1, outputType());
    if (rows) {
        SetDlgItemTextW(pageWindow, IDC_DEC_INPUT, path);
        enable(IDC_DEC_CHOOSE_OUTPUT, true);
    } else {
        showNoInput();
    }
    // Part 1 of the status bar is emptied for the new input.
    setStatusText(mainDialog, kStatusInfo, L"");
    return 1;
}

void DecDialog::showNoInput() {
    // The list is empty: a path, output name or duration of an earlier file
    // left beside it would name an input that Start then refuses.
    SetDlgItemTextW(pageWindow, IDC_DEC_INPUT, L"");
    SetDlgItemTextW(pageWindow, IDC_DEC_OUTPUT, L"");
    SetDlgItemTextW(pageWindow, IDC_DEC_CURRENT_DURATION, L"");
    enable(IDC_DEC_CHOOSE_OUTPUT, false);
}

void DecDialog::autosizeColumns() {
    HWND list = GetDlgItem(pageWindow, IDC_DEC_STREAMS);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    // The header's own font is selected, so GetTextExtentPoint32W measures the titles as the
    // header draws them.
    HDC dc = GetDC(header);
    HGDIOBJ font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)));
    // A header's text keeps three edges of margin on either side.
    const int margins = 6 * GetSystemMetrics(SM_CXEDGE) + 2;
    // Column 0, the path, keeps the width it started with.
    for (int column = 1; column <= 10; ++column) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE);
        const int cells = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
        // Wine sizes this to the header alone, a few pixels short of its
        // margins, which drops both the cells' width and the header's end.
        SendMessageW(list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER);
        const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
        SIZE title{};
        GetTextExtentPoint32W(dc, kColumns[column].header, lstrlenW(kColumns[column].header), &title);
        // The widest of the three wins; example: cells 80, header autosize 50 and title 40 + 14
        // give 80.
        const int needed = std::max({cells, width, static_cast<int>(title.cx) + margins});
        // The width is set again only when it differs from what the last autosize left.
        if (needed != width) SendMessageW(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(needed, 0));
    }
    // The old font goes back before the DC is released.
    SelectObject(dc, font);
    ReleaseDC(header, dc);
}

void DecDialog::onItemChanged(const void* change) {
    const auto* item = static_cast<const NMLISTVIEW*>(change);
    // Only a change that gives the row its check or its selection is a choice:
    // any other change of a row that is checked or selected already is not.
    const bool checkedNow = item->uChanged == LVIF_STATE && stateImage(item->uNewState) == kCheckedImage &&
                            stateImage(item->uOldState) != kCheckedImage;
    const bool selectedNow = (item->uNewState & LVIS_SELECTED) && !(item->uOldState & LVIS_SELECTED);
    if (!checkedNow && !selectedNow) return;
    // Negative indexes and the current row are dropped, so the notifications sent by the changes
    // below cannot choose that row again.
    if (item->iItem < 0 || item->iItem == checkedRow) return;
    HWND list = GetDlgItem(pageWindow, IDC_DEC_STREAMS);
    const int previous = checkedRow;
    // The changes below notify again. The new row is taken first and selected
    // before the old one is unchecked: an old row still selected would read
    // as a new choice and take the check back.
    checkedRow = item->iItem;
    selectRow(list, checkedRow);
    setRowImage(list, previous, kUncheckedImage);
    setRowImage(list, checkedRow, kCheckedImage);
    // The option boxes are refitted to the newly chosen stream under the current type.
    fitToRow(checkedRow, outputType());
}

void DecDialog::onDropFiles(HDROP drop) {
    WCHAR path[MAX_PATH];
    // Only the first dropped file is opened; when its name cannot be read, the list stays as it
    // was.
    if (DragQueryFileW(drop, 0, path, MAX_PATH) == 0) return;
    // The old rows go before openInput adds the new ones.
    SendDlgItemMessageW(pageWindow, IDC_DEC_STREAMS, LVM_DELETEALLITEMS, 0, 0);
    openInput(path, pageWindow);
}

void DecDialog::browse() {
    WCHAR file[MAX_PATH] = {0}, title[MAX_PATH] = {0};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = pageWindow;
    ofn.hInstance = instance;
    // Pairs of a description and a pattern, each ending in a null, with the whole list ending in
    // two.
    ofn.lpstrFilter =
        L"Audio Files (.WAV, .AC3, .DTS,.DTSHD,.FLAC,.MP3,.THD,.CPT,.THD+AC3,.AAC)\0"
        L"*.WAV;*.AC3;*.DTS;*.AAC;*.DTSHD;*.FLAC;*.MP3;*.THD;*.CPT;*.THD+AC3,\0"
        L"Video Files (.MKV,.ASF, .AVI, .MPG, .MPEG, .VOB, .QT, .WMV, .MP4)\0"
        L"*.MKV;*.ASF;*.AVI;*.MPG;*.MPEG;*.VOB;*.QT;*.WMV;*.MP4\0"
        L"All Files (*.*)\0*.*\0\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = MAX_PATH;
    ofn.lpstrTitle = L"打开文件";
    ofn.lpstrDefExt = L"WAV";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // Cancelling the dialog changes nothing; the list is emptied only once a file has been picked.
    if (!GetOpenFileNameW(&ofn)) return;
    SendDlgItemMessageW(pageWindow, IDC_DEC_STREAMS, LVM_DELETEALLITEMS, 0, 0);
    openInput(file, pageWindow);
}

void DecDialog::chooseOutput() {
    struct Filter {
        int type;
        const WCHAR* filter;
    };
    static const Filter kFilters[] = {
        {1, L"Audio Files (.AC3)\0*.AC3\0\0"},
        {2, L"Audio Files (.DTS)\0*.DTS\0\0"},
        {4, L"Audio Files (.FLAC)\0*.FLAC\0\0"},
        {6, L"Audio Files (.AAC)\0*.AAC\0\0"},
    };
    const int type = outputType();
    const WCHAR* filter = L"Audio Files (.WAV)\0*.WAV\0\0";
    // Any type without an entry keeps the WAV filter; example: type 2 gives the DTS filter.
    for (const Filter& f : kFilters)
        if (f.type == type) filter = f.filter;
    WCHAR folder[MAX_PATH] = {0}, file[MAX_PATH] = {0}, title[MAX_PATH] = {0};
    // The current output text is split into its folder, where the dialog starts, and its file
    // name, which the dialog offers.
    GetDlgItemTextW(pageWindow, IDC_DEC_OUTPUT, folder, MAX_PATH);
    lstrcpynW(file, folder, MAX_PATH);
    PathRemoveFileSpecW(folder);
    PathStripPathW(file);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = pageWindow;
    ofn.hInstance = instance;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = MAX_PATH;
    ofn.lpstrTitle = L"打开文件";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn)) return;
    // An exact text match with the input is refused here; prepare checks again through
    // writesOverInput before any run.
    if (lstrcmpW(file, wide(itemText(pageWindow, IDC_DEC_INPUT))) == 0) {
        pageBox(pageWindow, L"输入输出文件名相同！", L"错误！", MB_ICONHAND);
        return;
    }
    SetDlgItemTextW(pageWindow, IDC_DEC_OUTPUT, file);
}

void DecDialog::start() {
    // A second Start while a job runs is ignored.
    if (job) return;
    struct stat st;
    const std::u16string inputText = itemText(pageWindow, IDC_DEC_INPUT);
    if (inputText.empty()) return;  // nothing opened yet
    const std::string input = unixPath(wide(inputText));
    // The input must still exist and be a regular file; its size becomes the bar's total, in
    // bytes.
    if (input.empty() || ::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The file went away after it was opened: say so, or Start looks dead.
        pageBox(pageWindow, L"输入文件有误或不存在！", L"错误！", MB_ICONHAND);
        return;
    }
    ProgressBar* bar = (new ProgressBar())->init();
    bar->total = static_cast<uint64_t>(st.st_size);
    RECT client{}, status{};
    GetClientRect(mainDialog, &client);
    GetClientRect(GetDlgItem(mainDialog, IDC_STATUS_BAR), &status);
    // The bar sits 16 pixels above the status bar, at x 1 and one pixel narrower than the client;
    // example: client bottom 500 and status height 25 give y 459, for a bar 15 high.
    if (!bar->create(mainDialog, instance, client.bottom - status.bottom - 16, client.right - 1)) {
        bar->destroy();
        return;
    }
    setStatusText(mainDialog, kStatusInfo, L"");
    enable(IDC_DEC_CHOOSE_OUTPUT, false);
    // From here the job owns the bar; deleting the job destroys it, on the refusal paths below
    // too.
    job = new Command(instance, pageWindow);
    job->progressBar = bar;
    // On a refused prepare, or a thread that would not start, the job is deleted below and the
    // controls are given back.
    bool started = job->prepare(pageWindow);
    if (started && !job->start(pageWindow)) {
        // No worker: nothing will clear the settings or report the end.
        currentSettings.clear();
        started = false;
    }
    // Once it has started, the job is left to the worker until WM_JOBDONE arrives.
    if (started) return;
    delete job;
    job = nullptr;
    enable(IDC_DEC_CHOOSE_OUTPUT, true);
    enable(IDC_DEC_START, true);
    enable(IDC_DEC_BROWSE, true);
}

void DecDialog::onJobDone(LPARAM finished) {
    // A message for a job that is no longer current is dropped.
    if (!job || reinterpret_cast<LPARAM>(job) != finished) return;
    const std::u16string elapsed = elapsedTimeText(job->elapsedSeconds);
    setStatusText(mainDialog, kStatusProgress, wide(elapsed));
    // The outcome stays Failed until the run sets another, so a run that threw counts as failed.
    const bool failed = job->outcome() == TranscodeSession::Failed;
    // A Cancel pressed after the last round still counts: the flag decides.
    const bool cancelled = job->cancelRequested();
    enable(IDC_DEC_START, true);
    // A drop during the run may have left the page without an input.
    enable(IDC_DEC_CHOOSE_OUTPUT, !itemText(pageWindow, IDC_DEC_INPUT).empty());
    enable(IDC_DEC_BROWSE, true);
    enable(IDC_DEC_CANCEL, false);
    // The worker has posted but may not have returned yet; waiting lets the job and its thread
    // handle go only after the thread has ended.
    WaitForSingleObject(job->threadHandle, INFINITE);
    // Copied before the job, and its session with it, are deleted.
    const std::vector<std::string> damage = job->session().damageLines();
    delete job;
    job = nullptr;
    // No result box is shown while the page is closing.
    if (!closing()) jobResultBox(pageWindow, elapsed, failed, cancelled, damage);
}
