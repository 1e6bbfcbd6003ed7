/*
 * Converts paths both ways through Wine's kernel32 exports, each looked up once and kept in a
 * function static. Both exports hand back a string on the process heap, which is copied out and
 * freed. withWindowsPaths applies the Unix-to-Windows direction to every path a core message
 * names.
 */
#include "platform/win32/UnixPath.h"

#include "platform/PathText.h"
#include "platform/Utf.h"

namespace {

using UnixNameFn = char*(CDECL*)(LPCWSTR);

UnixNameFn unixNameFunction() {
    static UnixNameFn fn = reinterpret_cast<UnixNameFn>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    return fn;
}

using DosNameFn = WCHAR*(CDECL*)(LPCSTR);

DosNameFn dosNameFunction() {
    static DosNameFn fn = reinterpret_cast<DosNameFn>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name"));
    return fn;
}

}  // namespace

std::string unixPath(const WCHAR* windowsPath) {
    UnixNameFn fn = unixNameFunction();
    if (!fn || !windowsPath || !windowsPath[0]) return {};
    char* name = fn(windowsPath);
    if (!name) return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::u16string windowsPathOf(const std::string& unixPath) {
    DosNameFn fn = dosNameFunction();
    WCHAR* name = fn && !unixPath.empty() ? fn(unixPath.c_str()) : nullptr;
    if (!name) return utf8ToUtf16(unixPath);
    std::u16string result(reinterpret_cast<const char16_t*>(name));
    HeapFree(GetProcessHeap(), 0, name);
    // A drive's path comes as "\\?\Z:\...": the pages show it without the prefix.
    if (result.rfind(u"\\\\?\\", 0) == 0 && result.size() > 5 && result[5] == u':') result.erase(0, 4);
    return result;
}

std::string withWindowsPaths(const std::string& text, const std::vector<std::string>& unixPaths) {
    return withNamesOf(text, unixPaths, [](const std::string& path) { return utf16ToUtf8(windowsPathOf(path)); });
}
