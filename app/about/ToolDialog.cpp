/*
 * Creates the About page from its dialog template, with nothing else.
 */
#include "app/about/ToolDialog.h"

#include "resources/resource.h"

int ToolDialog::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_ABOUT_PAGE, true); }
