/*
 * Creates the DTS page from IDD_DTS_PAGE, with createPage's flag false.
 */
#include "ui/DTSDlg.h"

#include "resources/resource.h"

int DTSDlg::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_DTS_PAGE, false); }
