// Closing the main window while a page's job runs: the job is cancelled and
// waited for, its run ends through its own cancelled path (no temporary file
// left, every output readable), and only then does the dialog end.
#include "win32/WinTest.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/ac3/AC3EncDialog.h"
#include "app/ac3/EncAC3Process.h"
#include "app/dts/DTSDlg.h"
#include "app/dts/DTSEncProcess.h"
#include "app/transcode/Command.h"
#include "app/truehd/THDEncProcess.h"
#include "app/truehd/TrueHDDlg.h"
#include "resources/ac3_page_ids.h"
#include "resources/dts_page_ids.h"
#include "resources/truehd_page_ids.h"
#include "win32/support/DecPageKit.h"
#include "win32/support/RowsPage.h"

namespace {

// A handle of the test's own to a job's worker thread; null without a job.
HANDLE workerOf(const ThreadObject* job) {
    HANDLE copy = nullptr;
    if (job && job->threadHandle)
        DuplicateHandle(GetCurrentProcess(), job->threadHandle, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
    return copy;
}

// Polls until ready; false if it never was (a guard against a hang, not a measure).
bool waitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 6000 && !ready(); ++i) Sleep(5);
    return ready();
}

uint64_t sizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// What a run has written to an output so far: it writes under a temporary
// name beside the output until it ends.
// What a run has written to a file of the job's folder that has no name yet
// (the split pass's, or an output before it is put in place): found among
// this process's descriptors.
uint64_t unnamedFileBytes(const UnixDir& job) {
    char folder[4096];
    if (!realpath(job.file("").c_str(), folder)) return 0;
    const std::string prefix = std::string(folder) + "/#";
    uint64_t most = 0;
    for (const std::string& fd : namesIn("/proc/self/fd")) {
        const std::string link = "/proc/self/fd/" + fd;
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, size_t(n)).rfind(prefix, 0) == 0) most = std::max(most, sizeOf(link));
    }
    return most;
}

// What an output has got so far: under its name, its temporary name, or none.
uint64_t writtenTo(const UnixDir& job, const std::string& name) {
    uint64_t size = std::max(sizeOf(job.file(name)), unnamedFileBytes(job));
    const std::string staged = name + ".~";
    for (const std::string& n : namesIn(job.file("")))
        if (n.compare(0, staged.size(), staged) == 0) size = std::max(size, sizeOf(job.file(n)));
    return size;
}

// Each starter drives its page as a user does, presses Start and returns the
// worker once the job is well under way; fixtures that are not the user's
// files go to `work`. The inputs are long enough that an unhindered job
// still runs for a second or more after its first write, so that a loaded
// machine does not let it end before the window closes.
using Starter = HANDLE (*)(HWND dialog, const UnixDir& work, const UnixDir& job);

// A TrueHD track with an AC-3 core, large enough that its split pass (which
// cannot be cancelled) still runs when the window closes: the close comes as
// soon as the pass has made its temporary file.
HANDLE startTranscodeInItsSplitPass(HWND, const UnixDir& work, const UnixDir& job) {
    const std::string film = job.file("film.thd+ac3");
    if (decpage::makeCoreFilm(work, film, 10, 50).empty()) return nullptr;
    decpage::drop({film});
    decpage::choose(IDC_DEC_TYPE, 0);  // one WAV per channel
    decpage::click(IDC_DEC_START);
    HANDLE worker = workerOf(decPage->job);
    waitUntil([&] { return unnamedFileBytes(job) > 0 || WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; });
    return worker;
}

HANDLE startAc3(HWND dialog, const UnixDir&, const UnixDir& job) {
    if (!makeToneWav(job.file("a.wav"), 440, 600)) return nullptr;
    showTab(dialog, IDC_TAB_AC3);
    HWND page = ac3Page->pageWindow;
    SendDlgItemMessageW(page, IDC_AC3_LAYOUT, CB_SETCURSEL, 1, 0);  // 1/0 (C)
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_AC3_LAYOUT, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_AC3_LAYOUT)));
    SendDlgItemMessageW(page, IDC_AC3_LFE_BOX, BM_CLICK, 0, 0);  // off
    SendMessageW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(makeDropAt(w(windowsPath(job.file("a.wav"))), POINT{})),
                 0);
    SetDlgItemTextW(page, IDC_AC3_OUTPUT, w(windowsPath(job.file("out.ac3"))));
    SendDlgItemMessageW(page, IDC_AC3_START, BM_CLICK, 0, 0);
    HANDLE worker = workerOf(currentAc3Job);
    waitUntil([&] { return writtenTo(job, "out.ac3") > 0 || WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; });
    return worker;
}

// The DTS or TrueHD page with six two-minute rows.
template <class Job>
HANDLE startRows(HWND dialog, const UnixDir& job, int tab, ChannelRowsPage* page, int output, int start,
                 Job* const& current) {
    showTab(dialog, tab);
    for (int r = 0; r < kChannelRows; ++r) {
        const std::string row = job.file("row" + std::to_string(r) + ".wav");
        if (!makeToneWav(row, kRowToneHz[r], 120)) return nullptr;
        dropOnRow(page, r, row);
    }
    const std::string out = job.file("out");
    setText(page, output, windowsPath(out));
    click(page, start);
    HANDLE worker = workerOf(current);
    waitUntil([&] { return writtenTo(job, "out") > 0 || WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; });
    return worker;
}

HANDLE startDts(HWND dialog, const UnixDir&, const UnixDir& job) {
    return startRows(dialog, job, IDC_TAB_DTS, dtsPage, IDC_DTS_OUTPUT, IDC_DTS_START, currentDtsJob);
}

HANDLE startTrueHd(HWND dialog, const UnixDir&, const UnixDir& job) {
    return startRows(dialog, job, IDC_TAB_TRUEHD, trueHDPage, IDC_THD_OUTPUT, IDC_THD_START, currentTrueHDJob);
}

const std::vector<std::string> kRows = {"row0.wav", "row1.wav", "row2.wav", "row3.wav", "row4.wav", "row5.wav"};

struct CloseCase {
    const char* what;
    Starter start;
    std::vector<std::string> inputs;   // the user's files in the job's folder
    std::vector<std::string> outputs;  // what the cancelled run keeps: each one opens in FFmpeg
    const char* format;                // FFmpeg's format for the outputs; empty to let it probe
};

TEST(CloseDuringJob, TheJobIsCancelledWaitedForAndCleansUpBeforeTheWindowGoes) {
    const CloseCase cases[] = {
        // No audio written yet: the cancelled run leaves no output.
        {"transcode in its split pass", startTranscodeInItsSplitPass, {"film.thd+ac3"}, {}, ""},
        {"AC-3 encode", startAc3, {"a.wav"}, {"out.ac3"}, "ac3"},
        {"DTS encode", startDts, kRows, {"out"}, "dts"},
        {"TrueHD encode", startTrueHd, kRows, {"out"}, "truehd"},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        BoxReporter reporter;  // a failure of the run would show as a box
        setReporter(&reporter);
        MessageBoxCatcher catcher;
        UnixDir work, job;
        {
            RunningDialog dialog;
            ASSERT_NE(dialog.window, nullptr);
            HANDLE worker = c.start(dialog.window, work, job);
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(WaitForSingleObject(worker, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still running
            EXPECT_EQ(dialog.close(), 0);
            // Ended before the dialog did, not under it.
            EXPECT_EQ(WaitForSingleObject(worker, 0), static_cast<DWORD>(WAIT_OBJECT_0));
            CloseHandle(worker);
        }
        setReporter(nullptr);
        // Nobody is left to answer a result box.
        EXPECT_TRUE(catcher.boxes().empty()) << (catcher.boxes().empty() ? "" : utf16ToUtf8(catcher.boxes()[0].text));
        std::set<std::string> expected(c.inputs.begin(), c.inputs.end());
        expected.insert(c.outputs.begin(), c.outputs.end());
        EXPECT_EQ(namesIn(job.file("")), expected);
        for (const std::string& out : c.outputs) EXPECT_TRUE(decodeWithFfmpeg(job.file(out), c.format).ok) << out;
    }
}

}  // namespace
