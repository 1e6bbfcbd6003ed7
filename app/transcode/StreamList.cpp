// Windows headers must not define min and max over the standard library.
#define NOMINMAX
#include "app/transcode/StreamList.h"

#include <commctrl.h>

int streamRowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

namespace {

void setRowState(HWND list, int row, UINT mask, UINT state) {
    LVITEMW item{};
    item.stateMask = mask;
    item.state = state;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

int stateImage(UINT state) { return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12); }

int rowImage(HWND list, int row) {
    return stateImage(static_cast<UINT>(
        SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK)));
}

int firstCheckedRow(HWND list) {
    // The count is read again at each step: the list may change under a notification.
    for (int row = 0; row < streamRowCount(list); ++row)
        if (rowImage(list, row) != kUncheckedImage) return row;
    return -1;
}

int checkedRowOrFirst(HWND list) {
    const int row = firstCheckedRow(list);
    if (row >= 0) return row;
    setRowImage(list, 0, kCheckedImage);
    return 0;
}

void setRowImage(HWND list, int row, int image) {
    setRowState(list, row, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(image));
}

void selectRow(HWND list, int row) { setRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }
