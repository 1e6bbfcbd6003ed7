#pragma once
#include <windows.h>

// Status bar 1026 of the main dialog. Its part 0: progress and elapsed times;
// part 1: emptied at every Start, the AC-3 job's time; part 2: always empty.
enum StatusPart { kStatusProgress = 0, kStatusInfo = 1, kStatusSpare = 2 };

HWND createStatusBar(HWND mainDialog, HINSTANCE instance);
// Any thread: one SB_SETTEXTW, serialised by the control's own thread.
void setStatusText(HWND mainDialog, int part, const WCHAR* text);
