#pragma once
#include <windows.h>

// The "打开文件" dialog of the encode pages for one existing WAV file; its
// path goes into path (chars long). False when the user cancels.
bool chooseWavFileDialog(WCHAR* path, int chars);
