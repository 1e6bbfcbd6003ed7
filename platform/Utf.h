#pragma once
// UTF-8 <-> UTF-16 for the boundary between the Win32 layer (WCHAR, 2 bytes)
// and the core (UTF-8 std::string). Invalid sequences become U+FFFD.
#include <cstddef>
#include <string>

std::string utf16ToUtf8(const char16_t* text, std::size_t length);
std::string utf16ToUtf8(const std::u16string& text);
std::u16string utf8ToUtf16(const std::string& text);
