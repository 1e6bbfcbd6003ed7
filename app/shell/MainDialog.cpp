#include "app/shell/MainDialog.h"

#include <shellapi.h>

#include "resources/resource.h"
#include "app/ac3/AC3EncDialog.h"
#include "app/dts/DTSDlg.h"
#include "app/transcode/DecDialog.h"
#include "app/shell/StatusBar.h"
#include "app/about/ToolDialog.h"
#include "platform/win32/BoxReporter.h"
#include "app/truehd/TrueHDDlg.h"

HINSTANCE appInstance = nullptr;
DecDialog* decPage = nullptr;
AC3EncDialog* ac3Page = nullptr;
ToolDialog* aboutPage = nullptr;
TrueHDDlg* trueHDPage = nullptr;
DTSDlg* dtsPage = nullptr;
IDialog* currentPage = nullptr;

namespace {

template <class Page>
Page* buildPage(HWND mainDialog, bool visible) {
    Page* page = new Page();
    page->create(mainDialog, appInstance);
    page->show(visible);
    return page;
}

// Freed only once the dialog and its child windows are gone: the page windows
// get their own WM_DESTROY after the main dialog's.
void freePages() {
    delete ac3Page;
    delete decPage;
    delete aboutPage;
    delete trueHDPage;
    delete dtsPage;
    ac3Page = nullptr;
    decPage = nullptr;
    aboutPage = nullptr;
    trueHDPage = nullptr;
    dtsPage = nullptr;
    currentPage = nullptr;
}

// The close button: the running jobs end first, each through its page's
// normal end, so that nothing is left half-written; then the loop quits.
void closeMainDialog(HWND mainDialog) {
    static bool closingNow = false;
    if (closingNow) return;
    closingNow = true;
    IDialog* const pages[] = {decPage, ac3Page, aboutPage, trueHDPage, dtsPage};
    IDialog::endJobsForClose(mainDialog, pages, 5);
    PostQuitMessage(0);
    closingNow = false;
}

}  // namespace

int initMainDialog(HWND mainDialog) {
    SetClassLongPtrW(mainDialog, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconW(appInstance, MAKEINTRESOURCEW(IDI_APP))));
    createStatusBar(mainDialog, appInstance);
    // The core's boxes hold the window as the pages' own do.
    BoxReporter::setOwner(mainDialog);
    decPage = buildPage<DecDialog>(mainDialog, true);
    currentPage = decPage;
    ac3Page = buildPage<AC3EncDialog>(mainDialog, false);
    aboutPage = buildPage<ToolDialog>(mainDialog, false);
    trueHDPage = buildPage<TrueHDDlg>(mainDialog, false);
    dtsPage = buildPage<DTSDlg>(mainDialog, false);
    return 1;
}

void switchPage(int index) {
    IDialog* const targets[] = {decPage, nullptr, ac3Page, aboutPage, dtsPage, trueHDPage};
    if (index < 0 || index > 5) return;
    IDialog* target = targets[index];
    if (!target || target == currentPage) return;
    if (currentPage) currentPage->show(false);
    target->show(true);
    currentPage = target;
}

INT_PTR CALLBACK mainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return initMainDialog(window);
    case WM_COMMAND:
        // IDOK and IDCANCEL (Enter, Escape) fall outside the tab range: nothing closes the dialog.
        switchPage(static_cast<int>(LOWORD(wParam)) - IDC_TAB_DEC);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) closeMainDialog(window);
        return 0;
    case WM_DROPFILES:
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_NCDESTROY:
        BoxReporter::setOwner(nullptr);
        freePages();
        return 0;
    default:
        return 0;
    }
}

int runMainDialog(HINSTANCE instance, int argument) {
    appInstance = instance;
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, mainDialogProc, argument);
    if (result == -1) return 1;
    // The close button ends the modal loop through WM_QUIT, which the loop
    // posts again; Wine then returns IDOK from the dialog, so the quit code
    // is what counts.
    MSG quit;
    if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return static_cast<int>(quit.wParam);
    return result != 0 ? 1 : 0;
}
