#pragma once
// The twin DTS and TrueHD encode pages: six channel rows (FL FR FC LFE SL SR)
// of checked mono 16-bit 48000 Hz WAV files, an output file, Start, Cancel
// and Clear. What differs between the two pages is data (PageLayout).
#include <windows.h>

#include <string>
#include <vector>

#include "app/shell/IDialog.h"

struct ChannelRow {
    RECT dropRect{};  // the path edit in page client coordinates
    HWND pathEdit = nullptr;
    HWND channelsEdit = nullptr;
    HWND bitsEdit = nullptr;
    HWND rateEdit = nullptr;
    HWND durationEdit = nullptr;
    HWND browseButton = nullptr;
};

// How a job ended, as its page reports it.
struct JobEnd {
    bool cancelled = false;
    bool failed = false;
    int seconds = 0;
    std::vector<std::string> notes;  // what the run passed over, one line each
};

constexpr int kChannelRows = 6;
constexpr int kLfeRow = 3;

// One entry of the layout combo: its name and its channels.
struct LayoutEntry {
    const WCHAR* name;
    int channelCount;
    const WCHAR* channels[kChannelRows];
};

struct PageLayout {
    const LayoutEntry* layouts;
    int layoutCount;
    int layoutSelection;
    int rowIds[kChannelRows][6];  // path, channels, bits, rate, duration, browse
    int layoutCombo, outputEdit, outputChooser, start, cancel, clear;
    int paintedFirst, paintedLast;  // edits painted black on white
    const WCHAR* outputFormat;      // drive, folder, channel count
    const WCHAR* outputFilter;      // name, NUL, pattern, NUL, NUL
};

class ChannelRowsPage : public IDialog {
public:
    HWND outputEdit = nullptr;
    HBRUSH whiteBrush = nullptr;
    ChannelRow rows[kChannelRows];
    int outputNameSet = 0;
    HWND statusBar = nullptr;
    BYTE running = 0;
    int mainChannels = 5;
    int lfe = 1;

    explicit ChannelRowsPage(const PageLayout& layout);

    // The WAV row check; false (after its box) when the file is refused.
    bool setChannelFile(const WCHAR* path, int row);
    // Clear, and the end of a job: every row and the output emptied.
    virtual void clearRows() = 0;
    // The "打开文件" dialog for a row's file into path (MAX_PATH characters).
    bool chooseWavFile(WCHAR* path);
    void onDropFiles(HWND window, HDROP drop);
    void makeOutputName(const WCHAR* path);
    bool jobRunning() const override { return running != 0; }

protected:
    // Each page's own control set-up.
    int initControls() override = 0;
    // What initControls does on both pages: rows, layout combo, status bar, output.
    void initRowControls();
    // What clearRows does on both pages.
    void emptyRows();
    INT_PTR handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void onCommand(int id, int code);
    // Creates, prepares and starts the job; false when nothing was started.
    virtual bool startJob() = 0;
    // The job whose WM_JOBDONE arrived: waits for it, reads how it ended and
    // deletes it. False when the message is not about the page's job.
    virtual bool finishJob(LPARAM job, JobEnd& end) = 0;
    virtual int channelCountForName() const { return mainChannels + lfe; }
    virtual bool rowTakesDrops(int row) const { return true; }

    void setRunning(bool on);
    void onJobDone(LPARAM job);

    const PageLayout& layout_;

private:
    void chooseOutput();
    void fillLayoutCombo();
};
