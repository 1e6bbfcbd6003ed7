#pragma once
// The Chinese boxes of the pages and their jobs: language 2052, owned by the
// given window.
#include <windows.h>

#include <string>
#include <vector>

// A box text followed by the reader's reason (naming the file) on a line of
// its own, where it gave one.
std::u16string withReason(std::u16string text, const std::string& why);
int pageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT icon);
// The box that ends a transcode or encode job; elapsed is its "用时:..." text.
// A failure is never shown as a success, whether or not Cancel was pressed too.
// The run's notes (what it passed over) follow, one a line, as its log has them.
void jobResultBox(HWND owner, const std::u16string& elapsed, bool failed, bool cancelled,
                  const std::vector<std::string>& notes = {});
