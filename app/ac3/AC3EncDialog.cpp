/*
 * Runs the AC-3 encode page. initControls binds the controls, fills the list columns and combos,
 * and sets the defaults: layout row 7 with LFE, all processors, the instruction sets the CPU
 * reports, and 448 kbps. The layout combo and LFE box decide which channel rows rebuildRows lists
 * and how many inputs are expected. Files chosen per channel, or dropped in row order, are checked
 * by addInput and kept in inputPaths slot by slot, and the first accepted file names the output.
 * Start makes an EncAC3Process the currentAc3Job and prepares it; that job's WM_JOBDONE joins its
 * thread, deletes it and resets the rows.
 */
#include "app/ac3/AC3EncDialog.h"

#include <commctrl.h>
#include <cpuid.h>
#include <shlwapi.h>

#include <memory>

#include "app/ac3/EncAC3Process.h"
#include "encoders/ac3/aften.h"
#include "engine/input/SourceFile.h"
#include "app/shell/ThreadObject.h"
#include "platform/win32/UnixPath.h"
#include "platform/win32/WideText.h"
#include "resources/ac3_page_ids.h"
#include "resources/resource.h"
#include "app/shell/ControlText.h"
#include "app/shell/ProgressBar.h"
#include "app/shell/StatusBar.h"
#include "app/encode/WavFileDialog.h"

namespace {

// Channel buttons in slot order L R C LFE S SL SR.
const int kChannelButtonIds[Ac3ChannelCount] = {IDC_AC3_CH_L,   IDC_AC3_CH_R,  IDC_AC3_CH_C, IDC_AC3_CH_LFE,
                                                IDC_AC3_CH_S,   IDC_AC3_CH_SL, IDC_AC3_CH_SR};
// Instruction-set boxes in the order of simdFlags and of the CPUID bits read in initControls: MMX,
// SSE, SSE2, SSE3.
const int kSimdIds[4] = {IDC_AC3_MMX, IDC_AC3_SSE, IDC_AC3_SSE2, IDC_AC3_SSE3};

struct Column {
    const WCHAR* title;
    int width;
};
// Columns of the channel list. Column 0 takes the channel name from rebuildRows, and addInput
// fills columns 1 to 4 with path, channels, sample rate and duration.
const Column kColumns[] = {{L"##", 40}, {L"文件路径", 350}, {L"声道", 50}, {L"采样", 120}, {L"时长", 200}};

void addComboText(HWND combo, const WCHAR* text) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// UTF-8 overload for text such as numbers built with std::to_string, converted to UTF-16 before it
// is added.
void addComboText(HWND combo, const std::string& utf8) { addComboText(combo, wide(toUtf16(utf8))); }

// Length of the drive and folder part of a path, separator included.
int folderLength(const WCHAR* path) {
    int end = 0;
    for (int i = 0; path[i]; ++i)
        if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':') end = i + 1;
    return end;
}

}  // namespace

void readCpuidFeatures(unsigned* edx, unsigned* ecx) {
    unsigned eax = 0, ebx = 0;
    *edx = *ecx = 0;
    __get_cpuid(1, &eax, &ebx, ecx, edx);
}

int AC3EncDialog::create(HWND main, HINSTANCE inst) {
    return createPage(main, inst, IDD_AC3_PAGE, true, IDC_TAB_AC3);
}

int AC3EncDialog::layout() const {
    const int row = static_cast<int>(SendMessageW(layoutCombo, CB_GETCURSEL, 0, 0));
    // No selection (CB_ERR) or a row past 7 falls back to row 7, the row initControls selects.
    return row >= 0 && row < 8 ? row : 7;
}

bool AC3EncDialog::lfeBoxOn() const { return SendMessageW(lfeBox, BM_GETCHECK, 0, 0) == BST_CHECKED; }

int AC3EncDialog::initControls() {
    HWND page = pageWindow;
    channelList = GetDlgItem(page, IDC_AC3_LIST);
    layoutCombo = GetDlgItem(page, IDC_AC3_LAYOUT);
    threadsCombo = GetDlgItem(page, IDC_AC3_THREADS);
    lfeBox = GetDlgItem(page, IDC_AC3_LFE_BOX);
    outputEdit = GetDlgItem(page, IDC_AC3_OUTPUT);
    startButton = GetDlgItem(page, IDC_AC3_START);
    cancelButton = GetDlgItem(page, IDC_AC3_CANCEL);
    statusBar = GetDlgItem(mainDialog, IDC_STATUS_BAR);
    // Looked up in slot order, so channelButtons[c] belongs to Ac3Channel c.
    for (int c = 0; c < Ac3ChannelCount; ++c) channelButtons[c] = GetDlgItem(page, kChannelButtonIds[c]);
    for (int i = 0; i < 4; ++i) simdBoxes[i] = GetDlgItem(page, kSimdIds[i]);

    SendMessageW(channelList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<WCHAR*>(kColumns[i].title);
        column.cx = kColumns[i].width;
        SendMessageW(channelList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }

    for (const char* text : Ac3LayoutTexts) addComboText(layoutCombo, text);
    SendMessageW(layoutCombo, CB_SETCURSEL, 7, 0);
    // The default layout is row 7, and one input more than its main channels is expected because
    // the LFE box is checked further down.
    mainChannels = Ac3PageAcmodChannels[7];
    expectedInputs = mainChannels + 1;

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // A processor count of 0 is treated as 1, so the combo holds at least one entry.
    const int processors = system.dwNumberOfProcessors > 0 ? static_cast<int>(system.dwNumberOfProcessors) : 1;
    for (int n = 1; n <= processors; ++n) addComboText(threadsCombo, std::to_string(n));
    // The last entry, all processors, is selected; threads stays equal to the selection index plus
    // one, as onCommand recomputes it.
    SendMessageW(threadsCombo, CB_SETCURSEL, processors - 1, 0);
    threads = processors;

    unsigned edx = 0, ecx = 0;
    readCpuidFeatures(&edx, &ecx);
    // CPUID leaf 1 bits in kSimdIds order: EDX bit 23 MMX, 25 SSE, 26 SSE2, and ECX bit 0 SSE3.
    const bool present[4] = {(edx >> 23 & 1) != 0, (edx >> 25 & 1) != 0, (edx >> 26 & 1) != 0, (ecx & 1) != 0};
    // An instruction set the CPU lacks gets a disabled, unchecked box and a 0 flag; one it has
    // starts checked and enabled.
    for (int i = 0; i < 4; ++i) {
        EnableWindow(simdBoxes[i], present[i]);
        SendMessageW(simdBoxes[i], BM_SETCHECK, present[i] ? BST_CHECKED : BST_UNCHECKED, 0);
        simdFlags[i] = present[i] ? 1 : 0;
    }

    HWND rates = GetDlgItem(page, IDC_AC3_RATE);
    // The rate combo defaults to 48000. prepare refuses a job whose inputs have another rate,
    // since the page does not resample.
    for (const WCHAR* text : {L"48000", L"44100", L"32000"}) addComboText(rates, text);
    SendMessageW(rates, CB_SETCURSEL, 0, 0);
    HWND blocks = GetDlgItem(page, IDC_AC3_BLOCKS);
    for (int n = 1; n <= 32; ++n) addComboText(blocks, std::to_string(n));
    // Index 7 selects the entry "8".
    SendMessageW(blocks, CB_SETCURSEL, 7, 0);
    HWND bitalloc = GetDlgItem(page, IDC_AC3_BITALLOC);
    addComboText(bitalloc, L"Faster encoding");
    addComboText(bitalloc, L"More accurate encoding");
    SendMessageW(bitalloc, CB_SETCURSEL, 1, 0);

    // Checked before rebuildRows, which reads the box to decide whether an LFE row is listed.
    SendMessageW(lfeBox, BM_SETCHECK, BST_CHECKED, 0);
    lfe = 1;
    rebuildRows();

    HWND trackbar = GetDlgItem(page, IDC_AC3_BITRATE);
    SendMessageW(trackbar, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    // The trackbar works in step indices 0 to Ac3BitrateStepCount - 1, not in kbps;
    // onBitrateChanged maps a position back through Ac3BitrateSteps.
    SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, Ac3BitrateStepCount - 1));
    SendMessageW(trackbar, TBM_SETPOS, TRUE, ac3BitrateStepOf(448));
    // Set here as well, because TBM_SETPOS sends no WM_HSCROLL, so onBitrateChanged does not run
    // for the initial position.
    bitrateKbps = 448;

    // Cancel stays off until prepare succeeds.
    EnableWindow(cancelButton, FALSE);
    // The S button starts disabled; enableChannelButtons later sets it from the layout.
    EnableWindow(channelButtons[Ac3S], FALSE);
    return 1;
}

void AC3EncDialog::rebuildRows() {
    SendMessageW(channelList, LVM_DELETEALLITEMS, 0, 0);
    // A slot holds the file its row shows: Start encodes nothing the page no longer shows.
    for (auto& slot : inputPaths) slot[0] = 0;
    Ac3Channel rows[Ac3ChannelCount];
    // ac3RowsOf fills rows with the channels of the current layout and LFE setting, in list order,
    // and returns their count.
    const int n = ac3RowsOf(layout(), lfeBoxOn(), rows);
    for (int i = 0; i < n; ++i) {
        std::u16string name = toUtf16(Ac3ChannelNames[rows[i]]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<WCHAR*>(wide(name));
        SendMessageW(channelList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Drops start again from the first row.
    filledRows = 0;
}

void AC3EncDialog::enableChannelButtons() {
    const int row = layout();
    for (int c = 0; c < Ac3ChannelCount; ++c)
        if (c != Ac3Lfe) EnableWindow(channelButtons[c], ac3LayoutHas(row, false, static_cast<Ac3Channel>(c)));
    EnableWindow(channelButtons[Ac3Lfe], lfeBoxOn());
}

INT_PTR AC3EncDialog::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_HSCROLL:
        // The scroll comes from the bit-rate trackbar, and the output name is recomputed so it
        // shows the new rate.
        onBitrateChanged();
        updateOutputName();
        return 0;
    case WM_DROPFILES:
        // Once every expected row is filled, further drops are ignored.
        if (filledRows < expectedInputs) onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_JOBDONE:
        // Only the page's own job may be deleted here.
        if (currentAc3Job && lParam == reinterpret_cast<LPARAM>(currentAc3Job)) onJobDone();
        return 0;
    case WM_DESTROY:
    case WM_NOTIFY:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void AC3EncDialog::onCommand(int id, int code) {
    // Channel and instruction-set buttons are matched by table before the switch. A SIMD box only
    // updates its flag, which prepare reads.
    for (int c = 0; c < Ac3ChannelCount; ++c)
        if (id == kChannelButtonIds[c]) return chooseChannelFile(static_cast<Ac3Channel>(c));
    for (int i = 0; i < 4; ++i)
        if (id == kSimdIds[i]) {
            simdFlags[i] = SendMessageW(simdBoxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
            return;
        }
    switch (id) {
    case IDC_AC3_START:
        start();
        break;
    case IDC_AC3_LFE_BOX:
        // rebuildRows empties every slot and row. The counts are then recomputed for the new LFE
        // state and the output renamed for the new channel count, while outputNameSet stays as it
        // was.
        rebuildRows();
        mainChannels = Ac3PageAcmodChannels[layout()];
        lfe = lfeBoxOn() ? 1 : 0;
        expectedInputs = mainChannels + lfe;
        EnableWindow(channelButtons[Ac3Lfe], lfe);
        updateOutputName();
        break;
    case IDC_AC3_LAYOUT:
        // Only a confirmed selection rebuilds; other combo notifications are ignored.
        if (code != CBN_SELENDOK) break;
        rebuildRows();
        mainChannels = Ac3PageAcmodChannels[layout()];
        expectedInputs = mainChannels + (lfeBoxOn() ? 1 : 0);
        enableChannelButtons();
        // Cleared so the next accepted file names the output again; a non-empty edit is renamed at
        // once for the new channel count.
        outputNameSet = 0;
        updateOutputName();
        break;
    case IDC_AC3_THREADS:
        // Selection index 0 is one thread.
        threads = static_cast<int>(SendMessageW(threadsCombo, CB_GETCURSEL, 0, 0)) + 1;
        break;
    case IDC_AC3_CLEAR:
        rebuildRows();
        expectedInputs = mainChannels + (lfeBoxOn() ? 1 : 0);
        enableChannelButtons();
        // Re-enabled because pressing a channel button locks the LFE box, which fixes the rows and
        // slots it decided.
        EnableWindow(lfeBox, TRUE);
        break;
    case IDC_AC3_CANCEL:
        cancelJob();
        break;
    case IDC_AC3_BROWSE:
        chooseOutput();
        break;
    default:
        break;
    }
}

bool AC3EncDialog::jobRunning() const { return currentAc3Job != nullptr; }

void AC3EncDialog::cancelJob() {
    // With no job this does nothing.
    if (!currentAc3Job) return;
    // Set first: the run that sees the cancel must also see that nobody is
    // left to answer its result box.
    if (closing()) currentAc3Job->windowClosing.store(true);
    // run decides between cancelled and finished by this flag once encoding ends, so a Cancel
    // after the last round still counts.
    currentAc3Job->cancel.store(1);
    currentAc3Job->outputFile.abandonWait();
}

void AC3EncDialog::chooseChannelFile(Ac3Channel channel) {
    // The LFE box locks as soon as a channel button is pressed, even if the dialog is then
    // dismissed; Clear or the end of a job unlocks it.
    EnableWindow(lfeBox, FALSE);
    // ac3SlotOf maps the channel to its slot and row in the current layout; a negative result
    // means the layout has no such row.
    const int slot = ac3SlotOf(layout(), lfeBoxOn(), channel);
    if (slot < 0) return;
    WCHAR path[kPathChars];
    // The dialog starts from what the slot holds, which is empty after rebuildRows.
    lstrcpynW(path, inputPaths[slot], kPathChars);
    // A refused file leaves the slot with what its row shows.
    if (!chooseWavFile(path) || !addInput(path, slot)) return;
    lstrcpynW(inputPaths[slot], path, kPathChars);
    // Each channel is picked once until the buttons are re-enabled by Clear, a layout change or
    // the end of a job.
    EnableWindow(channelButtons[channel], FALSE);
}

bool AC3EncDialog::chooseWavFile(WCHAR* path) { return chooseWavFileDialog(mainDialog, path, kPathChars); }

bool AC3EncDialog::addInput(const WCHAR* path, int row) {
    const std::string file = unixPath(path);
    auto source = std::make_unique<SourceFile>();
    // An empty unixPath result, a file that does not open, or one with no first stream is refused,
    // and the row stays as it was.
    if (file.empty() || !source->open(file) || source->streamCount < 1 || !source->stream(0)) return false;
    const StreamDescription* d = source->stream(0)->description();
    // Column 1 takes the path as given; columns 2 to 4 take the texts of the first stream's
    // description.
    setListCellText(channelList, row, 1, path);
    setListCellText(channelList, row, 2, wide(toUtf16(d->channelsText)));
    setListCellText(channelList, row, 3, wide(toUtf16(d->sampleRateText)));
    setListCellText(channelList, row, 4, wide(toUtf16(d->durationText)));
    // Only the first accepted file since the last layout change names the output, so a name chosen
    // later is kept as more files are added.
    if (!outputNameSet) {
        makeOutputName(path);
        outputNameSet = 1;
    }
    return true;
}

void AC3EncDialog::makeOutputName(const WCHAR* path) {
    // The folder may be long: the name is composed in room enough for any
    // path; one that does not fit a path buffer is refused when the job starts.
    const int folder = folderLength(path);
    // Worked example: "C:\a\b.wav" gives folder 5. With 5 main channels, LFE and 448 kbps, the
    // edit shows "C:\a\enc-6ch-448kbps.ac3", well within the 64 extra characters.
    const int size = folder + 64;
    auto name = std::make_unique<WCHAR[]>(static_cast<size_t>(size));
    // lstrcpynW counts the terminator, so folder + 1 copies exactly the folder part.
    lstrcpynW(name.get(), path, folder + 1);
    // "<Auto>" names the rate the encoder will take.
    const int kbps = bitrateKbps ? bitrateKbps : aften_default_bitrate(mainChannels);
    wsprintfW(name.get() + folder, L"enc-%dch-%dkbps.ac3", mainChannels + lfe, kbps);
    SetWindowTextW(outputEdit, name.get());
}

void AC3EncDialog::updateOutputName() {
    const std::u16string text = windowText(outputEdit);
    // The current edit text supplies only its folder. An empty edit stays empty, so no name
    // appears before a file is accepted.
    if (!text.empty()) makeOutputName(wide(text));
}

void AC3EncDialog::onBitrateChanged() {
    int position = static_cast<int>(SendDlgItemMessageW(pageWindow, IDC_AC3_BITRATE, TBM_GETPOS, 0, 0));
    // An out-of-range position falls back to step 0, which the label shows as <Auto>.
    if (position < 0 || position >= Ac3BitrateStepCount) position = 0;
    bitrateKbps = Ac3BitrateSteps[position];
    WCHAR label[32];
    if (position == 0) lstrcpyW(label, L"<Auto>");
    else wsprintfW(label, L"%d kbps", bitrateKbps);
    SetDlgItemTextW(pageWindow, IDC_AC3_BITRATE_LABEL, label);
}

void AC3EncDialog::onDropFiles(HDROP drop) {
    WCHAR path[kPathChars];
    // Only the first file of a drop is taken, and a failed query changes nothing.
    if (!DragQueryFileW(drop, 0, path, kPathChars)) return;
    // A refused file takes no row: the next drop fills the same one, and the
    // slot keeps what it held.
    if (!addInput(path, filledRows)) return;
    // Drops fill slots in row order, at the same index as the list row addInput wrote.
    lstrcpynW(inputPaths[filledRows], path, kPathChars);
    ++filledRows;
}

void AC3EncDialog::start() {
    // The counts are read again from the controls because prepare takes them from the page's
    // fields.
    mainChannels = Ac3PageAcmodChannels[layout()];
    lfe = lfeBoxOn() ? 1 : 0;
    auto* job = new EncAC3Process();
    // Set before prepare, which finds its job through currentAc3Job.
    currentAc3Job = job;
    // Without a progress bar the job is never prepared and is deleted below.
    ProgressBar* bar = makeProgressBar();
    if (bar) {
        setStatusText(mainDialog, kStatusInfo, L"");
        job->progressBar = bar;
        // A box of prepare runs a message loop in which another Start may
        // begin: a job of a later Start is the page's now, and stays.
        if (EncAC3Process::prepare(this) && currentAc3Job == job && job->start(pageWindow)) return;
    }
    // Prepare (or the thread start) has told the user; the page is as it was.
    if (currentAc3Job == job) currentAc3Job = nullptr;
    // Buttons are reset only when no other Start's job is current; a later job keeps the state its
    // own prepare set.
    if (!currentAc3Job) {
        EnableWindow(startButton, TRUE);
        EnableWindow(cancelButton, FALSE);
    }
    delete job;
}

void AC3EncDialog::onJobDone() {
    // The job's last act was to show its box; its thread only returns now.
    WaitForSingleObject(currentAc3Job->threadHandle, INFINITE);
    // Cleared after the delete, so jobRunning turns false and the pointer no longer matches any
    // WM_JOBDONE.
    delete currentAc3Job;
    currentAc3Job = nullptr;
    EnableWindow(startButton, TRUE);
    EnableWindow(cancelButton, FALSE);
    EnableWindow(lfeBox, TRUE);
    // Rows and slots are emptied after every job, so the next job needs its files chosen again.
    rebuildRows();
    enableChannelButtons();
}

void AC3EncDialog::chooseOutput() {
    WCHAR file[kPathChars] = {};
    const std::u16string current = windowText(outputEdit);
    // Only the file-name part of the current output is offered as the dialog's initial name.
    lstrcpynW(file, wide(current) + folderLength(wide(current)), kPathChars);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = mainDialog;
    ofn.lpstrFilter = L"Audio Files (.AC3)\0*.AC3\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kPathChars;
    ofn.lpstrTitle = L"打开文件";
    ofn.lpstrDefExt = L"AC3";
    ofn.Flags = OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // The chosen path replaces the edit text unchanged; OFN_OVERWRITEPROMPT has the dialog ask
    // before an existing file is taken.
    if (GetSaveFileNameW(&ofn)) SetWindowTextW(outputEdit, file);
}
