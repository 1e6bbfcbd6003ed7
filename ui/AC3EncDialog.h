#pragma once
#include "ui/IDialog.h"

// The AC-3 encode page.
class AC3EncDialog : public IDialog {
public:
    int create(HWND mainDialog, HINSTANCE instance) override;
};
