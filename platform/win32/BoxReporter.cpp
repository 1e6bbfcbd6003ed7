#include "platform/win32/BoxReporter.h"

#include <atomic>

#include "platform/win32/WideText.h"

namespace {

// Set and cleared on the GUI thread, read by whichever thread fails.
std::atomic<HWND> boxOwner{nullptr};

}  // namespace

void BoxReporter::setOwner(HWND owner) { boxOwner.store(owner); }

void BoxReporter::box(const std::string& text, bool beep) {
    if (beep) MessageBeep(MB_ICONHAND);
    MessageBoxW(boxOwner.load(), wide(toUtf16(text)), L"ERROR", MB_ICONHAND);
}
