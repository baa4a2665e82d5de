// The engine's own formatter for texts that scripts supply as formats: one value at a time
// goes into the first conversion of the text. Such texts are never handed to printf, so a
// conversion that names no value, or asks for a kind the value does not have, cannot read
// anything but the one value given.
//
// A conversion is "%", then any of the flags "-", "+", " ", "#", "0", an optional width
// (digits), an optional precision ("." and digits), and one of the letters d i u x X c s.
// "%%" gives one "%". Anything else that begins with "%" is copied as it stands. Widths and
// precisions above kFormatMaxWidth count as kFormatMaxWidth. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kFormatMaxWidth = 1023;

// The value of one conversion: a text or an integer. A kind that does not fit the conversion
// is converted: a text for an integer conversion is read as a decimal integer, an integer
// for "%s" is written in decimal; "%c" writes an integer's low byte (nothing for 0) or a
// text's first character.
struct FormatValue {
  bool isText = false;
  const char* text = "";  // when isText (null counts as empty)
  int32_t number = 0;     // otherwise
};

// One parsed conversion.
struct FormatConversion {
  bool leftAlign = false;   // "-"
  bool plusSign = false;    // "+"
  bool spaceSign = false;   // " "
  bool alternate = false;   // "#": 0x or 0X before a non-zero hexadecimal number
  bool zeroPad = false;     // "0"
  int width = 0;
  int precision = -1;       // -1: none
  char letter = '\0';       // d i u x X c s
  size_t length = 0;        // bytes of the conversion from its "%"; 0: p holds none
};

// The conversion that begins at p (which points at a "%"); length 0 when p begins "%%" or no
// conversion.
FormatConversion ReadFormatConversion(const char* p);

// Appends value as conversion c writes it.
void AppendFormatted(std::string* out, const FormatConversion& c, const FormatValue& value);

// Writes text into out (capacity bytes, always terminated when capacity > 0, cut at the limit
// without splitting a two-byte character) with its first conversion filled from value. Up to
// that conversion "%%" becomes "%"; everything behind it is copied unchanged, so that the next
// value can fill the next conversion. A text without a conversion is copied unchanged.
// Returns the bytes written.
size_t FormatFirstConversion(char* out, size_t capacity, const char* text, const FormatValue& value);
