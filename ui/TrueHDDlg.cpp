/*
 * Creates the TrueHD page from IDD_TRUEHD_PAGE, with createPage's flag false.
 */
#include "ui/TrueHDDlg.h"

#include "resources/resource.h"

int TrueHDDlg::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_TRUEHD_PAGE, false); }
