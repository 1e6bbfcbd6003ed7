// Windows headers must not define min and max over the standard library.
#define NOMINMAX
#include "app/shell/ControlText.h"

#include <commctrl.h>

#include <vector>

std::u16string windowText(HWND window) {
    // The buffer holds the text plus its terminator. If the text shrinks between the two calls,
    // got is smaller; a non-positive got gives an empty string.
    const int length = GetWindowTextLengthW(window);
    std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1);
    const int got = GetWindowTextW(window, buffer.data(), length + 1);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(got > 0 ? got : 0));
}

std::u16string itemText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

void setItemText(HWND dialog, int id, const std::u16string& text) { SetDlgItemTextW(dialog, id, wide(text)); }

std::u16string comboSelectionText(HWND combo) {
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // With no selection, or an entry whose length cannot be read, the result is an empty string.
    if (index == CB_ERR) return {};
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return {};
    std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1);
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

std::u16string listCellText(HWND list, int row, int column) {
    // The list has no length query: grow until the text fits.
    for (int size = 512;; size *= 4) {
        std::vector<WCHAR> buffer(static_cast<size_t>(size));
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = size;
        const LRESULT got = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        // A count below size - 1 shows the text was not cut. For a 600-character cell, 512 gives
        // 511, which equals size - 1, so the loop grows to 2048, gets 600 and returns.
        if (got < size - 1 || size > (1 << 20))
            return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(got));
    }
}

void setListCellText(HWND list, int row, int column, const WCHAR* text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<WCHAR*>(text);
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}
