#pragma once
#include <windows.h>

#include "resources/resource.h"

class ProgressBar;

// Base of the five tab pages: a modeless child dialog placed between the row
// of tab buttons and the status bar, shown or hidden by the tab buttons.
class IDialog {
public:
    HINSTANCE instance = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND mainDialog = nullptr;
    HWND pageWindow = nullptr;

    virtual int create(HWND mainDialog, HINSTANCE instance) = 0;
    void show(bool visible);
    // A job's progress bar along the bottom of the page, or null.
    ProgressBar* makeProgressBar();
    virtual ~IDialog() = default;

    // The page has a job from Start until its WM_JOBDONE was handled.
    virtual bool jobRunning() const { return false; }
    // The page's Cancel: asks the running job to stop.
    virtual void cancelJob() {}

    // Closing the main window: every page's job is cancelled and waited for
    // until its page has handled its end (its WM_JOBDONE), so that each run
    // takes its normal cancelled path and cleans up before the pages go. The
    // window is disabled meanwhile but keeps painting and answering its
    // workers' messages and boxes. Jobs ended this way show no result box.
    static void endJobsForClose(HWND mainDialog, IDialog* const* pages, int count);
    // Set once the main window is closing.
    bool closing() const { return closing_; }

protected:
    // The creation steps every page shares; initControls() runs after the window exists.
    // The page goes below the tab button referenceTab.
    int createPage(HWND mainDialog, HINSTANCE instance, int templateId, bool checkFirstTab,
                   int referenceTab = IDC_TAB_DEC);
    // Fills the page's controls once, when it is created; returns 1.
    virtual int initControls() { return 1; }
    // The page's own messages; DefWindowProcW's result for the rest.
    virtual INT_PTR handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool closing_ = false;
    // Shared by all pages. A dropped file list is always released here after
    // the page has handled WM_DROPFILES, so pages never call DragFinish; a
    // page whose window a box has disabled never sees the drop.
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
