#include "engine/common/NarrowText.h"

#include <iconv.h>

#include "platform/Utf.h"

namespace {

// Invalid sequences come back as U+FFFD, so only valid UTF-8 survives the round trip.
bool isValidUtf8(const std::string& text) { return utf16ToUtf8(utf8ToUtf16(text)) == text; }

}  // namespace

std::string narrowToUtf8(const std::string& text) {
    if (isValidUtf8(text)) return text;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string out(text.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    // Stops at the first byte that is not GBK either; what came before stays.
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
