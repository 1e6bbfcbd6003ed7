#pragma once
// The transcode page's stream list: one row per audio stream, the check box
// of a row its state image (1 unchecked, 2 checked).
#include <windows.h>

#include <string>

enum StreamColumn {
    kColumnPath = 0,
    kColumnCodec = 1,
    kColumnLayout = 2,
    kColumnDuration = 4,
    kColumnStreamNumber = 8,
    kColumnChannels = 9,
    kColumnSlot = 10,
};

constexpr int kUncheckedImage = 1;
constexpr int kCheckedImage = 2;

int streamRowCount(HWND list);
// The first row whose image is not the unchecked one; -1 when every row is unchecked.
int firstCheckedRow(HWND list);
// The first checked row of a list that has rows; with none checked, row 0
// gets the check.
int checkedRowOrFirst(HWND list);
// Row -1: every row.
void setRowImage(HWND list, int row, int image);
int rowImage(HWND list, int row);
// The state image held in a row's item state.
int stateImage(UINT state);
// Selects and focuses a row; the single-selection list drops the old one.
void selectRow(HWND list, int row);
