/*
 * Creates the transcode page from IDD_DEC_PAGE, with createPage's flag true.
 */
#include "ui/DecDialog.h"

#include "resources/resource.h"

int DecDialog::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_DEC_PAGE, true); }
