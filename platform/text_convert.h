// Conversion between the engine's Shift-JIS text (code page 932) and UTF-8, for everything
// that leaves the engine: file names, window titles, message boxes. Invalid bytes are
// replaced (U+FFFD one way, "?" the other), never dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Any thread.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

// Any thread. The Unicode character of one Shift-JIS character code (a byte, or lead x 256 +
// trail); U+FFFD when the code is no character of code page 932.
char32_t SjisCodeToUnicode(uint32_t code);

// The length of the longest start of the text that has at most maxBytes bytes and does not
// split a two-byte character.
size_t SjisPrefixLength(std::string_view sjis, size_t maxBytes);

}  // namespace plat
