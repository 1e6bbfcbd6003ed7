/*
 * Builds and shows the Chinese message boxes of the pages: a reason added on its own line to a box
 * text, the box call itself, and the box that ends a job, whose text, caption and icon all follow
 * from the failed and cancelled flags.
 */
#include "app/shell/PageBox.h"

#include "platform/win32/WideText.h"

std::u16string withReason(std::u16string text, const std::string& why) {
    if (!why.empty()) text += u"\n" + utf8ToUtf16(why);
    return text;
}

int pageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT icon) {
    return MessageBoxExW(owner, text, caption, icon, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
}

void jobResultBox(HWND owner, const std::u16string& elapsed, bool failed, bool cancelled,
                  const std::vector<std::string>& notes) {
    // Failure is tested before cancellation, and the same order picks the caption and the icon
    // below.
    const WCHAR* format = failed ? L"任务失败，已%s" : cancelled ? L"任务取消，已%s" : L"任务完成，共%s";
    WCHAR result[128];
    wsprintfW(result, format, wide(elapsed));
    std::u16string text = reinterpret_cast<const char16_t*>(result);
    for (const std::string& note : notes) text = withReason(text, note);
    pageBox(owner, wide(text), failed ? L"失败！" : cancelled ? L"取消！" : L"成功！",
            failed ? MB_ICONHAND : MB_ICONINFORMATION);
}
