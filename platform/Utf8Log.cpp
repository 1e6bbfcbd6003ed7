#include "platform/Utf8Log.h"

#include <iconv.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/Utf.h"

namespace {

// Invalid sequences come back as U+FFFD, so only valid UTF-8 survives the round trip.
std::string repaired(const std::string& text) { return utf16ToUtf8(utf8ToUtf16(text)); }

// The whole text read as GBK; empty when it is not GBK throughout.
std::string fromGbk(const std::string& text) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(text.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const bool whole = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!whole) return {};
    out.resize(out.size() - outLeft);
    return out;
}

void passOn(void* context, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    av_log_default_callback(context, level, format, args);
    va_end(args);
}

// Runs on FFmpeg's threads too: nothing here may call Win32.
void callback(void* context, int level, const char* format, va_list args) {
    if (level > av_log_get_level()) return;
    va_list copy;
    va_copy(copy, args);
    char buffer[1024];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    const std::string message(buffer, length < 0 ? 0 : std::min<size_t>(size_t(length), sizeof buffer - 1));
    // A message longer than the buffer is passed on whole: a cut one could end inside a character.
    if (length < 0 || size_t(length) >= sizeof buffer || repaired(message) == message) {
        av_log_default_callback(context, level, format, args);
        return;
    }
    passOn(context, level, "%s", utf8LogText(message).c_str());
}

}  // namespace

std::string utf8LogText(const std::string& message) {
    if (repaired(message) == message) return message;
    const std::string gbk = fromGbk(message);
    return gbk.empty() ? repaired(message) : gbk;
}

void useUtf8Log() { av_log_set_callback(callback); }
