/*
 * Sets up the process (DPI awareness, common controls, UTF-8 log, box reporter), runs the main
 * dialog and ends the process with its result.
 */
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include "platform/Utf8Log.h"
#include "platform/win32/BoxReporter.h"
#include "app/shell/MainDialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    using DpiAware = BOOL(WINAPI*)();
    // Looked up at run time, so a user32 without SetProcessDPIAware is simply passed over.
    if (auto setAware = reinterpret_cast<DpiAware>(GetProcAddress(GetModuleHandleW(L"user32"), "SetProcessDPIAware")))
        setAware();
    InitCommonControls();
    useUtf8Log();
    static BoxReporter boxes;
    setReporter(&boxes);
    const int result = runMainDialog(instance, StrToIntW(commandLine));
    // The close has ended every job; the process ends with the dialog.
    ExitProcess(static_cast<UINT>(result));
}
