#pragma once
#include <windows.h>

class DecDialog;
class AC3EncDialog;
class ToolDialog;
class TrueHDDlg;
class DTSDlg;
class IDialog;

extern HINSTANCE appInstance;
extern DecDialog* decPage;
extern AC3EncDialog* ac3Page;
extern ToolDialog* aboutPage;
extern TrueHDDlg* trueHDPage;
extern DTSDlg* dtsPage;
extern IDialog* currentPage;

INT_PTR CALLBACK mainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int initMainDialog(HWND mainDialog);
void switchPage(int index);
// Runs the modal main dialog; its result as wWinMain returns it.
int runMainDialog(HINSTANCE instance, int argument);
