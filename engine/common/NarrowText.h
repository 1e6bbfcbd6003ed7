#pragma once
// Texts that FFmpeg hands out (codec names, metadata) are usually UTF-8, but
// some containers carry Chinese tags in GBK. Both come back as UTF-8.
#include <string>

// UTF-8 unchanged; otherwise read as GBK, as far as that conversion gets.
std::string narrowToUtf8(const std::string& text);
