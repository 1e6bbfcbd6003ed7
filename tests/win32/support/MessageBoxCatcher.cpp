/*
 * Catches message boxes as they are activated, records their owner, caption, text and icon, and
 * answers each one by posting a button click. Answers are taken in order from the scripted queue.
 * A box left open can be answered later through its recorded window. The static hook reaches the
 * live catcher through a global pointer.
 */
#include "win32/support/MessageBoxCatcher.h"

#include <atomic>

#include "app/shell/ControlText.h"
#include "win32/support/OwnDialog.h"

namespace {

std::atomic<MessageBoxCatcher*> active{nullptr};

// The static control that holds a message box's text.
constexpr int kBoxTextId = 0xFFFF;
constexpr int kBoxIconId = 0x0440;

bool isMessageBox(HWND window) { return isOwnTopLevelDialog(window) && GetDlgItem(window, kBoxTextId) != nullptr; }

UINT iconOf(HWND box) {
    // The icon handle the box shows is matched against the system icons that LoadIconW returns. A
    // missing or unmatched icon gives 0.
    HICON shown = reinterpret_cast<HICON>(SendDlgItemMessageW(box, kBoxIconId, STM_GETICON, 0, 0));
    if (!shown) return 0;
    const struct {
        LPCWSTR id;
        UINT flag;
    } icons[] = {{IDI_HAND, MB_ICONHAND},
                 {IDI_QUESTION, MB_ICONQUESTION},
                 {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                 {IDI_ASTERISK, MB_ICONASTERISK}};
    for (const auto& i : icons)
        if (LoadIconW(nullptr, i.id) == shown) return i.flag;
    return 0;
}

}  // namespace

MessageBoxCatcher::MessageBoxCatcher() {
    active.store(this);
    hook_ = SetWindowsHookExW(WH_CBT, hook, GetModuleHandleW(nullptr), 0);
}

MessageBoxCatcher::~MessageBoxCatcher() {
    if (hook_) UnhookWindowsHookEx(hook_);
    active.store(nullptr);
}

void MessageBoxCatcher::script(std::initializer_list<int> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

std::vector<CaughtBox> MessageBoxCatcher::boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

bool MessageBoxCatcher::waitFor(size_t n, DWORD timeoutMs) const {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    // Checks the count before pumping, so a box that was already caught returns at once without
    // dispatching any messages.
    while (GetTickCount64() < end) {
        if (boxes().size() >= n) return true;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
    return boxes().size() >= n;
}

void MessageBoxCatcher::caught(HWND box) {
    CaughtBox record{GetWindow(box, GW_OWNER), windowText(box), windowText(GetDlgItem(box, kBoxTextId)), iconOf(box),
                     box};
    // IDOK is the default once the scripted queue is empty.
    int answer = IDOK;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back(record);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    // A box left open is recorded but gets no click; answer() closes it later.
    if (answer == kLeaveOpen) return;
    // A Yes/No box has no OK button: press the first button it has.
    if (!GetDlgItem(box, answer)) {
        // Buttons are tried in this order, so a scripted IDOK on a Yes/No box becomes IDYES, and a
        // scripted IDYES on an OK box becomes IDOK.
        for (int id : {IDOK, IDYES, IDNO, IDCANCEL, IDRETRY, IDABORT, IDIGNORE})
            if (GetDlgItem(box, id)) {
                answer = id;
                break;
            }
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

void MessageBoxCatcher::answer(const CaughtBox& box, int button) {
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

LRESULT CALLBACK MessageBoxCatcher::hook(int code, WPARAM wParam, LPARAM lParam) {
    MessageBoxCatcher* self = active.load();
    if (code == HCBT_ACTIVATE && self) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (isMessageBox(window)) self->caught(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
