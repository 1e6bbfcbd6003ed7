#include "platform/Utf8Log.h"

#include <iconv.h>

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/LoggedErrors.h"
#include "platform/Utf.h"

namespace {

// Invalid sequences come back as U+FFFD, so only valid UTF-8 survives the round trip.
std::string repaired(const std::string& text) { return utf16ToUtf8(utf8ToUtf16(text)); }

bool validUtf8(const std::string& text) { return repaired(text) == text; }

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

std::string formatted(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return {};
    if (size_t(length) < sizeof small) return std::string(small, size_t(length));
    std::string text(size_t(length) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize(size_t(length));
    return text;
}

void passOn(void* context, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    av_log_default_callback(context, level, format, args);
    va_end(args);
}

// FFmpeg's own callback keeps 64 KiB of a message: longer ones go in pieces
// cut between characters.
void passOnWhole(void* context, int level, const std::string& text) {
    const size_t most = 60000;
    size_t start = 0;
    while (text.size() - start > most) {
        size_t end = start + most;
        while ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        passOn(context, level, "%s", text.substr(start, end - start).c_str());
        start = end;
    }
    passOn(context, level, "%s", text.c_str() + start);
}

// Bytes at the end of the text that begin a UTF-8 sequence it does not
// finish; 0 when there are none.
size_t cutSequence(const std::string& text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const unsigned char b = static_cast<unsigned char>(text[text.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return b >= 0xC2 && b <= 0xF4 && length > back ? back : 0;
    }
    return 0;
}

// FFmpeg prints only the first 255 bytes of a long tag, so a UTF-8 tag can
// end inside a character: that message is UTF-8 all the same, not GBK. The cut bytes wait for the next piece of the
// same thread, which finishes the character or shows it as U+FFFD.
struct CutTail {
    std::string bytes;
    void* context = nullptr;
    int level = 0;
};
thread_local CutTail tail;

// Runs on FFmpeg's threads too: nothing here may call Win32.
void callback(void* context, int level, const char* format, va_list args) {
    noteLoggedMessage(context, level);
    if (level > av_log_get_level()) return;
    std::string message = formatted(format, args);
    if (!tail.bytes.empty()) {
        const std::string joined = tail.bytes + message;
        const size_t cut = cutSequence(joined);
        if (tail.context == context && tail.level == level && validUtf8(joined.substr(0, joined.size() - cut)))
            message = joined;
        else
            passOnWhole(tail.context, tail.level, repaired(tail.bytes));
        tail.bytes.clear();
    }
    const size_t cut = cutSequence(message);
    if (cut > 0 && validUtf8(message.substr(0, message.size() - cut))) {
        tail = {message.substr(message.size() - cut), context, level};
        message.resize(message.size() - cut);
    } else {
        message = utf8LogText(message);
    }
    if (!message.empty()) passOnWhole(context, level, message);
}

}  // namespace

std::string utf8LogText(const std::string& message) {
    if (validUtf8(message)) return message;
    const std::string gbk = fromGbk(message);
    return gbk.empty() ? repaired(message) : gbk;
}

void useUtf8Log() { av_log_set_callback(callback); }
