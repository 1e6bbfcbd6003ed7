#pragma once
#include "ui/IDialog.h"

// The transcode page.
class DecDialog : public IDialog {
public:
    int create(HWND mainDialog, HINSTANCE instance) override;
};
