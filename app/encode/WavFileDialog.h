#pragma once
#include <windows.h>

// The "打开文件" dialog of the encode pages for one existing WAV file; its
// path goes into path (chars long). Owned by the page's top window, which it
// holds while open. False when the user cancels.
bool chooseWavFileDialog(HWND owner, WCHAR* path, int chars);
