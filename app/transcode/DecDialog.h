#pragma once
#include <string>

#include "app/shell/IDialog.h"

class Command;

// The transcode page: opens an input, lists its audio streams, offers the
// output choices and starts, cancels and reports the transcode job.
class DecDialog : public IDialog {
public:
    Command* job = nullptr;  // from Start until its WM_JOBDONE was handled
    int checkedRow = 0;

    int create(HWND mainDialog, HINSTANCE instance) override;
    bool jobRunning() const override { return job != nullptr; }
    void cancelJob() override;
    // Lists the audio streams of the file or playlist; 0 when it did not open.
    int openInput(const WCHAR* path, HWND window);

protected:
    int initControls() override;
    INT_PTR handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void onCommand(HWND window, int id, HWND control, int code);
    void onNotify(const NMHDR* header);
    void onItemChanged(const void* change);
    void onDropFiles(HDROP drop);
    void onJobDone(LPARAM finished);
    // The page without an input: no path, output name or duration, and no output to choose.
    void showNoInput();
    void browse();
    void chooseOutput();
    void start();
    // The output choices fitted to a row (-1: none) for an output type.
    void fitToRow(int row, int type);
    // The selected output type.
    int outputType() const;
    // Columns 1 to 10 fitted to their cells and headers.
    void autosizeColumns();
    void enable(int id, bool on);
};
