/*
 * Turns byte text into UTF-8: isValidUtf8 walks it as UTF-8 sequences, and narrowToUtf8 returns
 * valid text unchanged and converts anything else from GBK with iconv.
 */
#include "engine/NarrowText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

bool isValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        uint8_t c = *p;
        int more;
        uint32_t cp;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its `more` continuation bytes must all lie before end; E2 82 as the
        // last two bytes gives end - p == 2 <= 2 and fails.
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, code points above U+10FFFF and UTF-16
        // surrogates.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

std::string narrowToUtf8(const std::string& text) {
    if (isValidUtf8(text)) return text;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    // GBK turns one or two input bytes into at most three UTF-8 bytes, so three per input byte is
    // enough room.
    std::string out(text.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    // Stops at the first byte that is not GBK either; what came before stays.
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // Keeps only the bytes iconv wrote.
    out.resize(out.size() - outLeft);
    return out;
}
