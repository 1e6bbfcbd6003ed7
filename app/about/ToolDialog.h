#pragma once
#include "app/shell/IDialog.h"

// The About page: four static texts, no behaviour of its own.
class ToolDialog : public IDialog {
public:
    int create(HWND mainDialog, HINSTANCE instance) override;
};
