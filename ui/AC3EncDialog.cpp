/*
 * Creates the AC-3 page from IDD_AC3_PAGE, with createPage's flag true.
 */
#include "ui/AC3EncDialog.h"

#include "resources/resource.h"

int AC3EncDialog::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_AC3_PAGE, true); }
