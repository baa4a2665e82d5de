// Conversion between the engine's Shift-JIS text (code page 932) and UTF-8, for everything
// that leaves the engine: file names, window titles, message boxes. Invalid bytes are
// replaced (U+FFFD one way, "?" the other), never dropped.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Any thread.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

}  // namespace plat
