/*
 * Thin inline wrappers over the Utf conversions that treat WCHAR and char16_t as the same 16-bit
 * units; a null WCHAR pointer gives an empty string.
 */
#pragma once
// UTF-16 WCHAR text <-> the core's UTF-8 strings.
#include <windows.h>

#include <string>

#include "platform/Utf.h"

inline std::string toUtf8(const WCHAR* text) {
    return text ? utf16ToUtf8(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(lstrlenW(text)))
                : std::string();
}

inline std::u16string toUtf16(const std::string& text) { return utf8ToUtf16(text); }

// The pointer stays valid only while text lives unchanged.
inline const WCHAR* wide(const std::u16string& text) { return reinterpret_cast<const WCHAR*>(text.c_str()); }
