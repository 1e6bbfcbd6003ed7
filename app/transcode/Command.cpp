// Windows headers must not define min and max over the standard library.
#define NOMINMAX
#include "app/transcode/Command.h"

#include <commctrl.h>
#include <unistd.h>

#include <string>

#include "encoders/EncodeTimeText.h"
#include "engine/common/IInput.h"
#include "engine/rawstream/Splitting.h"
#include "engine/common/StreamDescription.h"
#include "engine/transcode/StretchFactor.h"
#include "engine/transcode/TranscodeChoices.h"
#include "engine/common/TranscodeSettings.h"
#include "platform/Clock.h"
#include "platform/Utf.h"
#include "platform/win32/UnixPath.h"
#include "platform/win32/WideText.h"
#include "resources/dec_page_ids.h"
#include "app/shell/ControlText.h"
#include "app/shell/PageBox.h"
#include "app/shell/ProgressBar.h"
#include "app/shell/StatusBar.h"
#include "app/transcode/StreamList.h"

namespace {

// How the page refuses a value the user typed.
void typedValueBox(HWND page, const WCHAR* text, const WCHAR* caption) {
    MessageBeep(MB_ICONASTERISK);
    MessageBoxW(page, text, caption, MB_ICONINFORMATION);
}

// Shows any message from the stretch parser, as a notice or an error, and passes its factor on
// unchanged, -1 included.
double showStretch(HWND page, const StretchResult& result) {
    if (!result.message.empty()) typedValueBox(page, wide(result.message), result.notice ? L"注意" : L"错误");
    return result.factor;
}

bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// Looks up the page's controls once; the main dialog is the page's parent and holds the status
// bar.
Command::Command(HINSTANCE, HWND pageWindow) : page(pageWindow) {
    streamList = GetDlgItem(page, IDC_DEC_STREAMS);
    sampleRateBox = GetDlgItem(page, IDC_DEC_RATE);
    bitsBox = GetDlgItem(page, IDC_DEC_BITS);
    layoutBox = GetDlgItem(page, IDC_DEC_LAYOUT);
    ratioEdit = GetDlgItem(page, IDC_DEC_RATIO);
    ratioCheck = GetDlgItem(page, IDC_DEC_RATIO_CHECK);
    durationCheck = GetDlgItem(page, IDC_DEC_DURATION_CHECK);
    currentDurationEdit = GetDlgItem(page, IDC_DEC_CURRENT_DURATION);
    targetDurationEdit = GetDlgItem(page, IDC_DEC_TARGET_DURATION);
    typeBox = GetDlgItem(page, IDC_DEC_TYPE);
    bitRateBox = GetDlgItem(page, IDC_DEC_BITRATE);
    volumeEdit = GetDlgItem(page, IDC_DEC_VOLUME);
    delayEdit = GetDlgItem(page, IDC_DEC_DELAY);
    mainDialog = GetParent(page);
}

Command::~Command() {
    // The run stopped its timers on every way out. Output, input list and
    // pipeline first, then the bar, then the temporary file, which the input
    // list may have held open.
    session_.release();
    if (progressBar) progressBar->destroy();
    session_.removeTemporaryFile();
}

double Command::stretchFromRatio(HWND page, const WCHAR* text) {
    // WCHAR and char16_t are both 16 bits on Windows, so the text is reinterpreted without
    // conversion.
    return showStretch(page, ::stretchFromRatio(std::u16string(reinterpret_cast<const char16_t*>(text))));
}

double Command::stretchFromDurations(HWND page, const WCHAR* current, const WCHAR* target) {
    return showStretch(page, ::stretchFromDurations(std::u16string(reinterpret_cast<const char16_t*>(current)),
                                                    std::u16string(reinterpret_cast<const char16_t*>(target))));
}

// Beeps, shows text as an error and returns false, so prepare can refuse with return fail(...).
bool Command::fail(const WCHAR* text) {
    MessageBeep(MB_ICONHAND);
    MessageBoxW(page, text, L"错误", MB_ICONHAND);
    return false;
}

bool Command::prepare(HWND) {
    // The checks run in this order and stop at the first refusal; nothing is disabled until all of
    // them pass, so a refused Start leaves the page usable.
    if (streamRowCount(streamList) == 0) return fail(L"输入文件有误！");
    const int row = checkedRowOrFirst(streamList);
    const std::u16string shownInput = listCellText(streamList, row, kColumnPath);
    // The input comes from the row's path cell, as the list shows it, and not from the input edit.
    session_.inputPath = unixPath(wide(shownInput));
    if (session_.inputPath.empty() || access(session_.inputPath.c_str(), F_OK) != 0)
        return fail(L"输入文件有误或不存在！");
    // The run's lines name files as the page does: the input as it is shown.
    session_.nameOf = [input = session_.inputPath, shownInput](const std::string& path) {
        return utf16ToUtf8(path == input ? shownInput : windowsPathOf(path));
    };

    TranscodeChoices choices;
    choices.streamNumber = utf16ToUtf8(listCellText(streamList, row, kColumnStreamNumber));
    choices.streamSlot = utf16ToUtf8(listCellText(streamList, row, kColumnSlot));
    choices.bits = utf16ToUtf8(comboSelectionText(bitsBox));
    choices.bitRate = utf16ToUtf8(comboSelectionText(bitRateBox));
    choices.layoutRow = utf16ToUtf8(comboSelectionText(layoutBox));
    choices.sampleRate = utf16ToUtf8(comboSelectionText(sampleRateBox));
    choices.outputType = static_cast<int>(SendMessageW(typeBox, CB_GETCURSEL, 0, 0));
    choices.volume = utf16ToUtf8(windowText(volumeEdit));
    choices.delay = utf16ToUtf8(windowText(delayEdit));
    // applyChoices writes the shared currentSettings, which endRun clears after every run.
    applyChoices(choices, &currentSettings);

    const std::u16string output = itemText(page, IDC_DEC_OUTPUT);
    session_.outputPath = output.empty() ? std::string() : unixPath(wide(output));
    if (session_.outputPath.empty()) return fail(L"输出文件路径有误！");
    // Opening an output would empty the input before a byte of it is read.
    if (writesOverInput(currentSettings, session_.inputPath, session_.outputPath)) return fail(L"输入输出文件名相同！");
    // A text that is no gain would be taken as 0 dB; a huge one gives full-scale noise or silence.
    float volumeDb = 0;
    if (!volumeFromText(choices.volume, &volumeDb)) {
        typedValueBox(page, L"音量有误，请输入-60~60（dB）之间的数字！", L"错误");
        return false;
    }
    // A longer delay would write silence until the disk is full.
    if (!delayInRange(currentSettings.delayMs)) {
        typedValueBox(page, L"延迟有误，请保持在-86400000~86400000毫秒（一天）内！", L"错误");
        return false;
    }
    // Asks only when some output file exists already; any answer but Yes refuses.
    if (!existingOutputFiles(currentSettings, session_.outputPath).empty() &&
        pageBox(page, L"输出文件已存在，是否覆盖?", L"警告！", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;

    // With neither stretch box checked the factor stays 0, which means no stretch; -1 means the
    // text was refused and the user has been told.
    double factor = 0;
    if (checked(ratioCheck))
        factor = stretchFromRatio(page, wide(windowText(ratioEdit)));
    else if (checked(durationCheck))
        factor = stretchFromDurations(page, wide(windowText(currentDurationEdit)),
                                      wide(windowText(targetDurationEdit)));
    if (factor == -1) return false;
    currentSettings.stretchFactor = factor;

    EnableWindow(GetDlgItem(page, IDC_DEC_START), FALSE);
    EnableWindow(GetDlgItem(page, IDC_DEC_BROWSE), FALSE);
    return true;
}

int Command::run() {
    const int64_t start = monotonicMs();
    // A rate of 0 or less here is replaced by the input's rate once the pipeline starts.
    progressRate_ = currentSettings.sampleRate;
    // Status-bar part 0 would show the last job's time until the first tick.
    setStatusText(mainDialog, kStatusProgress, wide(progressTimeText(0, progressRate_)));
    // Failed until execute returns, so a throw ends as a failure.
    TranscodeSession::Outcome result = TranscodeSession::Failed;
    try {
        // execute calls the hooks below back on this worker thread.
        result = session_.execute(*this);
    } catch (...) {
        // Reported by the thread entry; the page hears of a failure.
        endRun(start, result);
        // Rethrown so that entry can report it once endRun has done its work.
        throw;
    }
    endRun(start, result);
    return result;
}

void Command::endRun(int64_t start, TranscodeSession::Outcome result) {
    // The timers stop first, so no late tick moves the bar after it has been filled to total.
    progressTimer_.kill();
    splitTimer_.kill();
    if (progressBar) progressBar->setPosition(progressBar->total);
    // Whole seconds, truncated: 65432 ms gives 65.
    elapsedSeconds = static_cast<int>((monotonicMs() - start) / 1000);
    currentSettings.clear();
    outcome_ = result;
}

void Command::splitStarting(Splitting& splitter) {
    // The splitter moves the same bar, and the 10 ms timer copies its read position onto it.
    splitter.progressBar = progressBar;
    splitter_ = &splitter;
    splitTimer_.start(10, onSplitTimer, this);
    setStatusText(mainDialog, kStatusProgress, L"TrueHD文件1Pass，无法取消!");
}

void Command::splitEnded() {
    // The timer stops before the pointer is cleared; onSplitTimer also checks the pointer for
    // null.
    splitTimer_.kill();
    splitter_ = nullptr;
}

// Cancel is enabled only through this hook, on the worker's thread; onJobDone disables it again.
void Command::cancelAllowed() { EnableWindow(GetDlgItem(page, IDC_DEC_CANCEL), TRUE); }

void Command::progressTotal(uint64_t bytes) {
    if (progressBar) progressBar->setTotal(bytes);
}

void Command::pipelineStarting() {
    // session_.input() may be null, and then the rate stays as it was.
    if (progressRate_ <= 0 && session_.input()) progressRate_ = session_.input()->description()->sampleRate;
    progressTimer_.start(10, onProgressTimer, this);
}

void Command::pipelineEnded() { progressTimer_.kill(); }

void Command::onProgressTimer(void* user) {
    auto* job = static_cast<Command*>(user);
    // Samples are counted at the output's rate.
    const int64_t samples = job->session_.context.samplesDone.load();
    setStatusText(job->mainDialog, kStatusProgress,
                  wide(progressTimeText(samples > 0 ? static_cast<uint64_t>(samples) : 0, job->progressRate_)));
    // The bytes read are measured against the total from progressTotal, or against the file size
    // the page gave the bar.
    if (job->progressBar) job->progressBar->setPosition(static_cast<uint64_t>(job->session_.context.bytePosition.load()));
}

void Command::onSplitTimer(void* user) {
    auto* job = static_cast<Command*>(user);
    if (job->splitter_ && job->progressBar) job->progressBar->setPosition(job->splitter_->readPosition.load());
}
