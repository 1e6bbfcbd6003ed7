#pragma once
#include "ui/IDialog.h"

// The TrueHD encode page.
class TrueHDDlg : public IDialog {
public:
    int create(HWND mainDialog, HINSTANCE instance) override;
};
