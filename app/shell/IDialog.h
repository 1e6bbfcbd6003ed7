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
    // Shared by all pages. A dropped file list is always released here after
    // the page has handled WM_DROPFILES, so pages never call DragFinish.
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
