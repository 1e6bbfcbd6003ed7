#pragma once
// Texts of dialog controls as UTF-16 strings, whatever their length.
#include <windows.h>

#include <string>

#include "platform/win32/WideText.h"

std::u16string windowText(HWND window);
std::u16string itemText(HWND dialog, int id);
void setItemText(HWND dialog, int id, const std::u16string& text);
// The selected entry of a combo box; empty with none.
std::u16string comboSelectionText(HWND combo);
// Cell `column` of a list-view row.
std::u16string listCellText(HWND list, int row, int column);
void setListCellText(HWND list, int row, int column, const WCHAR* text);
