/*
 * Shows the standard open dialog for one existing WAV file, filtered to *.WAV; false on cancel or
 * failure.
 */
#include "app/encode/WavFileDialog.h"

#include <commdlg.h>

bool chooseWavFileDialog(HWND owner, WCHAR* path, int chars) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"Audio Files (.WAV)\0*.WAV\0";
    ofn.nFilterIndex = 1;
    // The dialog reads path as its starting file name and writes the choice back into it.
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(chars);
    ofn.lpstrTitle = L"打开文件";
    ofn.lpstrDefExt = L"WAV";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return GetOpenFileNameW(&ofn) != FALSE;
}
