#include "app/ac3/EncAC3Process.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "encoders/EncodeTimeText.h"
#include "platform/RegularFile.h"
#include "platform/SameFile.h"
#include "platform/Utf.h"
#include "platform/win32/UnixPath.h"
#include "platform/win32/WideText.h"
#include "app/ac3/AC3EncDialog.h"
#include "app/encode/EncodeJobFiles.h"
#include "resources/ac3_page_ids.h"
#include "app/shell/ControlText.h"
#include "app/shell/PageBox.h"
#include "app/shell/ProgressBar.h"
#include "app/shell/StatusBar.h"

EncAC3Process* currentAc3Job = nullptr;

namespace {

bool refuse(AC3EncDialog* page, const WCHAR* text) {
    pageBox(page->pageWindow, text, L"错误！", MB_OK | MB_ICONHAND);
    return false;
}

// Why the encoder setup refused, as the page tells the user.
struct SetUpRefusal {
    Ac3SetUpError error;
    const WCHAR* text;
};
const SetUpRefusal kSetUpRefusals[] = {
    {Ac3SetUpError::UnreadableInput, L"输入文件不是可读的WAV文件！"},
    {Ac3SetUpError::NotMono, L"多个输入文件时每个文件都必须是单声道！"},
    {Ac3SetUpError::RatesDiffer, L"输入文件的采样率不一致！"},
    {Ac3SetUpError::ChannelsMismatch, L"输入文件的声道数与声道布局不符！"},
    {Ac3SetUpError::LfeMismatch, L"输入文件的声道数与LFE设置不符！"},
    {Ac3SetUpError::LayoutNotEncodable, L"编码器不支持此声道布局！"},
    {Ac3SetUpError::EncoderRefused, L"编码器不支持此采样率或码率！"},
    {Ac3SetUpError::OutOfMemory, L"内存不足！"},
};

std::u16string setUpRefusalText(const Ac3Encoding& encoding) {
    std::u16string text = u"输入文件有误！";
    for (const SetUpRefusal& r : kSetUpRefusals)
        if (r.error == encoding.setUpError) text = reinterpret_cast<const char16_t*>(r.text);
    return withReason(text, encoding.reader.openMessage);
}

// The output edit's text when it fits a path buffer; empty otherwise.
std::string outputPathOf(HWND edit) {
    WCHAR text[AC3EncDialog::kPathChars];
    const int length = GetWindowTextLengthW(edit);
    if (length <= 0 || length >= AC3EncDialog::kPathChars) return {};
    GetWindowTextW(edit, text, AC3EncDialog::kPathChars);
    return unixPath(text);
}

}  // namespace

bool EncAC3Process::prepare(AC3EncDialog* page) {
    EncAC3Process* job = currentAc3Job;
    if (!job || !page) return false;
    job->window_ = page->pageWindow;
    job->statusBar_ = page->statusBar;
    job->fileCount = page->mainChannels + page->lfe;
    if (job->fileCount < 1 || job->fileCount > PcmMaxFiles) return refuse(page, L"输入文件有误！");
    for (int i = 0; i < job->fileCount; ++i)
        if (!PathFileExistsW(page->inputPaths[i])) return refuse(page, L"输入文件有误！");
    std::vector<std::string> inputPaths(static_cast<size_t>(job->fileCount));
    std::string shownNames[PcmMaxFiles];  // as the user sees them, for the reader's failures
    const char* names[PcmMaxFiles] = {};
    for (int i = 0; i < job->fileCount; ++i) {
        shownNames[i] = utf16ToUtf8(reinterpret_cast<const char16_t*>(page->inputPaths[i]));
        names[i] = shownNames[i].c_str();
        inputPaths[i] = unixPath(page->inputPaths[i]);
        job->inputs[i] = inputPaths[i].empty() ? nullptr : openRegularStream(inputPaths[i]);
        if (!job->inputs[i]) return refuse(page, L"无法打开文件！");
    }
    // Truncating one of the inputs would destroy it before it is read.
    const std::string outputPath = outputPathOf(page->outputEdit);
    if (outputPath.empty() || isOneOfFiles(outputPath, inputPaths)) {
        job->closeInputs();
        return refuse(page, L"无法新建输出文件！");
    }

    Ac3EncodeSettings settings;
    settings.layoutRow = static_cast<int>(SendMessageW(page->layoutCombo, CB_GETCURSEL, 0, 0));
    settings.lfe = page->lfe;
    settings.bitrateKbps = page->bitrateKbps;
    settings.threads = page->threads;
    for (int i = 0; i < 4; ++i) settings.simd[i] = page->simdFlags[i];
    if (!job->encoding.setUp(job->fileCount, job->inputs, settings, names))
        return refuse(page, wide(setUpRefusalText(job->encoding)));
    // The encoder takes the input's rate as it is: a rate chosen on the page
    // that differs would be ignored without a word.
    const int chosenRate = StrToIntW(wide(comboSelectionText(GetDlgItem(page->pageWindow, IDC_AC3_RATE))));
    if (chosenRate != job->encoding.reader.sampleRate) {
        WCHAR text[128];
        wsprintfW(text, L"所选采样率与输入文件不符（输入文件为%dHz），本页不做重采样！", job->encoding.reader.sampleRate);
        return refuse(page, text);
    }

    // Opened last, so that a start that fails leaves an existing file alone.
    if (!job->outputFile.open({outputPath}) || !job->outputFile[0].stream()) {
        const std::string why = withWindowsPaths(job->outputFile.failure(), {outputPath});
        job->outputFile.clear();
        job->closeInputs();
        return refuse(page, wide(withReason(u"无法新建输出文件！", why)));
    }
    EnableWindow(page->startButton, FALSE);
    EnableWindow(page->cancelButton, TRUE);
    return true;
}

void EncAC3Process::onProgress(void* user, unsigned percent) {
    auto* job = static_cast<EncAC3Process*>(user);
    if (job->progressBar) job->progressBar->setPosition(percent);
    const std::u16string done = progressTimeText(job->encoding.samplesDone, job->encoding.reader.sampleRate);
    SendMessageW(job->statusBar_, SB_SETTEXTW, kStatusProgress, reinterpret_cast<LPARAM>(wide(done)));
}

int EncAC3Process::run() {
    Ac3EncodeEnd end = encoding.encode(outputFile[0].stream(), cancel, onProgress, this);
    // The output takes its name now; a cancelled run keeps what it wrote,
    // and one cancelled before any sample leaves the name as it was.
    const bool cancelledEarly = end == Ac3EncodeEnd::Cancelled && encoding.samplesDone == 0;
    if (end == Ac3EncodeEnd::Failed || cancelledEarly) {
        outputFile.clear();
    } else if (!commitJobOutput(outputFile)) {
        end = Ac3EncodeEnd::Failed;
    }

    const std::u16string elapsed = elapsedTimeText(static_cast<int32_t>(encoding.elapsedMs / 1000));
    SendMessageW(statusBar_, SB_SETTEXTW, kStatusInfo, reinterpret_cast<LPARAM>(wide(elapsed)));

    struct Result {
        const WCHAR* format;
        const WCHAR* caption;
        UINT icon;
    };
    // A failure stays one; otherwise the flag decides, a Cancel pressed after
    // the last round included.
    const Result result = end == Ac3EncodeEnd::Failed ? Result{L"任务失败，%s", L"失败！", MB_ICONHAND}
                          : cancel.load()             ? Result{L"任务取消，%s", L"取消！", MB_ICONINFORMATION}
                                                      : Result{L"任务完成，%s", L"成功！", MB_ICONINFORMATION};
    WCHAR text[300];
    wsprintfW(text, result.format, wide(elapsed));
    // What the run passed over follows, one a line, as the log has it.
    std::u16string shown = reinterpret_cast<const char16_t*>(text);
    for (const std::string& note : encoding.reader.endedEarly) shown = withReason(shown, note);
    // A window that is closing waits for this run: a box would hold it open.
    if (!windowClosing.load()) pageBox(window_, wide(shown), result.caption, MB_OK | result.icon);
    // ThreadObject::entry posts WM_JOBDONE once this returns.
    return 0;
}

void EncAC3Process::closeInputs() {
    for (FILE*& input : inputs)
        if (input) {
            std::fclose(input);
            input = nullptr;
        }
}

EncAC3Process::~EncAC3Process() {
    if (progressBar) progressBar->destroy();
    encoding.release();
    closeInputs();
    // A job that never ran: its output, written or not, goes with outputFile.
}
