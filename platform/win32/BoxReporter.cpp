#include "platform/win32/BoxReporter.h"

#include <windows.h>

#include "platform/win32/WideText.h"

void BoxReporter::box(const std::string& text, bool beep) {
    if (beep) MessageBeep(MB_ICONHAND);
    MessageBoxW(nullptr, wide(toUtf16(text)), L"ERROR", MB_ICONHAND);
}
