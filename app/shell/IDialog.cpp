/*
 * Carries out what the tab pages share: placing each page's modeless dialog under the tab buttons,
 * showing and hiding it, building a job's progress bar, and waiting for running jobs when the main
 * window closes. createPage stores the geometry and the main window, then creates the dialog with
 * this as its creation parameter. dialogProc saves that pointer in the window's user data at
 * WM_INITDIALOG and routes later messages to the page's handleMessage. It also releases every
 * dropped file list itself.
 */
#include "app/shell/IDialog.h"

#include <shellapi.h>

#include "resources/resource.h"
#include "app/shell/ProgressBar.h"

int IDialog::createPage(HWND main, HINSTANCE inst, int templateId, bool checkFirstTab, int referenceTab) {
    instance = inst;
    mainDialog = main;

    HWND reference = GetDlgItem(main, referenceTab);
    RECT tab{}, tabClient{}, client{}, status{};
    GetWindowRect(reference, &tab);
    POINT top{tab.left, tab.top};
    ScreenToClient(main, &top);
    GetClientRect(reference, &tabClient);
    GetClientRect(main, &client);
    GetClientRect(GetDlgItem(main, IDC_STATUS_BAR), &status);
    // Below the buttons with the same margin as above them.
    y = 2 * top.y + tabClient.bottom;
    x = client.left;
    width = client.right;
    // The height ends at the status bar, taking its client height off the space that remains.
    height = client.bottom - y - status.bottom;

    pageWindow = CreateDialogParamW(inst, MAKEINTRESOURCEW(templateId), main, dialogProc,
                                    reinterpret_cast<LPARAM>(this));
    // By the time initControls runs, WM_INITDIALOG has already stored this pointer and the
    // controls exist.
    initControls();
    show(false);
    if (checkFirstTab) SendDlgItemMessageW(main, IDC_TAB_DEC, BM_SETCHECK, BST_CHECKED, 0);
    return 1;
}

void IDialog::show(bool visible) {
    if (visible)
        SetWindowPos(pageWindow, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW);
    else
        SetWindowPos(pageWindow, HWND_TOP, 0, 0, 0, 0, SWP_HIDEWINDOW);
}

ProgressBar* IDialog::makeProgressBar() {
    RECT client{};
    GetClientRect(pageWindow, &client);
    auto* bar = (new ProgressBar())->init();
    bar->total = 100;
    // The bar takes the page's last 16 pixels; when create fails, the bar is destroyed here and
    // the caller gets only null.
    if (!bar->create(pageWindow, instance, client.bottom - 16, client.right - 1)) {
        bar->destroy();
        return nullptr;
    }
    return bar;
}

void IDialog::endJobsForClose(HWND mainDialog, IDialog* const* pages, int count) {
    auto anyRunning = [&] {
        for (int i = 0; i < count; ++i)
            if (pages[i] && pages[i]->jobRunning()) return true;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        if (!pages[i]) continue;
        // closing_ is set on every page before any job is cancelled, so each page's end handling
        // can already see it.
        pages[i]->closing_ = true;
        if (pages[i]->jobRunning()) pages[i]->cancelJob();
    }
    if (!anyRunning()) return;
    // No new Start or Cancel while waiting; repaints, the workers' status
    // texts and boxes, and WM_JOBDONE still go through.
    EnableWindow(mainDialog, FALSE);
    bool quit = false;
    int quitCode = 0;
    while (anyRunning()) {
        // The wait sleeps until input arrives; then the queue is drained so that WM_JOBDONE
        // reaches the pages and clears their running state.
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is held back and posted again after the wait, so a quit that arrives
            // meanwhile still ends the main loop once the jobs are done.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (quit) PostQuitMessage(quitCode);
}

INT_PTR IDialog::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

namespace {

// A box disables the page's top-level window, yet Wine still delivers drops
// to it; Windows gives a disabled window no input at all.
bool takesInput(HWND window) {
    // The walk goes up through the parents while the window is a child and stops after the first
    // top-level window; any disabled window on the way refuses the input.
    for (HWND w = window; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        if (!IsWindowEnabled(w)) return false;
    return true;
}

}  // namespace

INT_PTR CALLBACK IDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the page pointer given to CreateDialogParamW; messages that come before it is
        // stored find no page and go to DefWindowProcW.
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        return 0;
    }
    auto* page = reinterpret_cast<IDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_DROPFILES) {
        if (page && takesInput(window)) page->handleMessage(window, message, wParam, lParam);
        // The drop list is released whether or not the page took the drop.
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return page ? page->handleMessage(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}
