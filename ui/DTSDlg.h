#pragma once
#include "ui/IDialog.h"

// The DTS encode page.
class DTSDlg : public IDialog {
public:
    int create(HWND mainDialog, HINSTANCE instance) override;
};
