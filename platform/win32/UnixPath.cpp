#include "platform/win32/UnixPath.h"

namespace {

using UnixNameFn = char*(CDECL*)(LPCWSTR);

UnixNameFn unixNameFunction() {
    static UnixNameFn fn = reinterpret_cast<UnixNameFn>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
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
