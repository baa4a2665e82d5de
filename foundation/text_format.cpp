/*
 * Turns one script-supplied format and one value into text without calling printf.
 * FormatFirstConversion scans for the first usable conversion, ReadFormatConversion parses it into
 * a FormatConversion, and AppendFormatted picks the text, character or integer path from its
 * letter. Those paths build a sign or "0x" prefix and a body separately, and AppendPadded joins
 * them at the requested width. The result grows in a std::string and is cut to the caller's
 * capacity only at the end. No state is kept between calls.
 */
#include "foundation/text_format.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"

namespace {

// Digits at p, saturating at kFormatMaxWidth; advances i over them.
int ReadCount(const char* p, size_t* i) {
  int n = 0;
  while (p[*i] >= '0' && p[*i] <= '9') {
    n = n * 10 + (p[*i] - '0');
    // Clamping after each digit keeps the next step at 1023 * 10 + 9 at most, so a long run of
    // digits cannot overflow, yet all of it is still consumed.
    if (n > kFormatMaxWidth) n = kFormatMaxWidth;
    ++*i;
  }
  return n;
}

// The digits of magnitude in base 10 or 16, most significant first.
std::string Digits(uint32_t magnitude, int base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buffer[16];
  int n = 0;
  // The body runs once even for 0, which therefore gives "0" and not an empty text.
  do {
    buffer[n++] = set[magnitude % static_cast<uint32_t>(base)];
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude);
  std::string digits;
  while (n) digits.push_back(buffer[--n]);
  return digits;
}

// The decimal text of a number, for a number given to "%s".
std::string DecimalText(int32_t number) {
  std::string text = number < 0 ? "-" : "";
  // Negating as unsigned also covers the lowest value: -2147483648 gives magnitude 2147483648,
  // which int32_t cannot hold.
  const uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  return text + Digits(magnitude, 10, false);
}

// Pads body (with prefix, the sign or "0x", kept in front of zeros) to the conversion's width.
void AppendPadded(std::string* out, const FormatConversion& c, const std::string& prefix,
                  const std::string& body, bool zerosAllowed) {
  const size_t used = prefix.size() + body.size();
  // The sizes are compared before subtracting because an unsigned difference below zero would wrap
  // to a huge pad. A body wider than the width is kept whole.
  const size_t pad = static_cast<size_t>(c.width) > used ? static_cast<size_t>(c.width) - used : 0;
  if (c.leftAlign) {
    *out += prefix;
    *out += body;
    out->append(pad, ' ');
  } else if (c.zeroPad && zerosAllowed) {
    *out += prefix;
    // Zeros go between prefix and body: "%05d" with -42 gives "-0042". Left alignment is tested
    // first, so it overrides the zero flag.
    out->append(pad, '0');
    *out += body;
  } else {
    out->append(pad, ' ');
    *out += prefix;
    *out += body;
  }
}

void AppendInteger(std::string* out, const FormatConversion& c, int32_t number) {
  const bool isSigned = c.letter == 'd' || c.letter == 'i';
  const bool hex = c.letter == 'x' || c.letter == 'X';
  std::string prefix;
  uint32_t magnitude = static_cast<uint32_t>(number);
  if (isSigned) {
    if (number < 0) {
      prefix = "-";
      magnitude = 0u - static_cast<uint32_t>(number);
    } else if (c.plusSign) {
      prefix = "+";
    } else if (c.spaceSign) {
      prefix = " ";
    }
  }
  if (hex && c.alternate && magnitude != 0) prefix += c.letter == 'X' ? "0X" : "0x";
  // A precision is the least number of digits; precision 0 writes no digit for 0.
  std::string digits = (c.precision == 0 && magnitude == 0) ? "" : Digits(magnitude, hex ? 16 : 10, c.letter == 'X');
  if (c.precision > 0 && digits.size() < static_cast<size_t>(c.precision)) {
    digits.insert(0, static_cast<size_t>(c.precision) - digits.size(), '0');
  }
  // Any explicit precision turns zero padding off: "%08.3d" with 5 gives five spaces and "005".
  AppendPadded(out, c, prefix, digits, c.precision < 0);
}

// The first precision bytes of text at most, never ending inside a two-byte character.
std::string CutText(const char* text, int precision) {
  const char* end = text + std::strlen(text);
  if (precision >= 0) {
    // A character is taken only if its end lies within the limit, so precision 3 on two two-byte
    // characters keeps 2 bytes.
    const char* p = text;
    while (*p && SjisNextChar(p) - text <= precision) p = SjisNextChar(p);
    end = p;
  }
  return std::string(text, static_cast<size_t>(end - text));
}

}  // namespace

FormatConversion ReadFormatConversion(const char* p) {
  FormatConversion c;
  if (!p || p[0] != '%') return c;
  size_t i = 1;
  for (;; ++i) {
    const char f = p[i];
    if (f == '-') {
      c.leftAlign = true;
    } else if (f == '+') {
      c.plusSign = true;
    } else if (f == ' ') {
      c.spaceSign = true;
    } else if (f == '#') {
      c.alternate = true;
    } else if (f == '0') {
      c.zeroPad = true;
    } else {
      break;
    }
  }
  // Leading zeros were already consumed as flags, so "%08d" arrives here with zeroPad set and
  // width 8.
  c.width = ReadCount(p, &i);
  if (p[i] == '.') {
    ++i;
    // A point without digits reads as precision 0, not as no precision.
    c.precision = ReadCount(p, &i);
  }
  const char letter = p[i];
  // strchr also matches the terminator, so the end of the text needs its own test. A fresh struct
  // drops the flags read so far and reports length 0.
  if (letter == '\0' || !std::strchr("diuxXcs", letter)) return FormatConversion{};
  c.letter = letter;
  c.length = i + 1;
  return c;
}

void AppendFormatted(std::string* out, const FormatConversion& c, const FormatValue& value) {
  const char* text = value.isText && value.text ? value.text : "";
  switch (c.letter) {
    case 's': {
      const std::string source = value.isText ? std::string(text) : DecimalText(value.number);
      AppendPadded(out, c, "", CutText(source.c_str(), c.precision), false);
      return;
    }
    case 'c': {
      std::string character;
      if (value.isText) {
        character.assign(text, static_cast<size_t>(SjisNextChar(text) - text));
      } else if ((value.number & 0xFF) != 0) {
        character.push_back(static_cast<char>(value.number & 0xFF));
      }
      AppendPadded(out, c, "", character, false);
      return;
    }
    default:
      AppendInteger(out, c, value.isText ? ParseDecimal(text) : value.number);
      return;
  }
}

size_t FormatFirstConversion(char* out, size_t capacity, const char* text, const FormatValue& value) {
  if (!out || capacity == 0) return 0;
  if (!text) text = "";
  std::string built;
  const char* p = text;
  bool filled = false;
  while (*p && !filled) {
    if (p[0] == '%' && p[1] == '%') {
      built.push_back('%');
      p += 2;
      continue;
    }
    const FormatConversion c = p[0] == '%' ? ReadFormatConversion(p) : FormatConversion{};
    if (c.length == 0) {
      // Copying byte by byte cannot mistake half a character for a conversion, since a Shift-JIS
      // trail byte is never 0x25.
      built.push_back(*p++);
      continue;
    }
    AppendFormatted(&built, c, value);
    p += c.length;
    filled = true;
  }
  // The original text is copied here, not built, so "%%" stays doubled when nothing was filled.
  if (!filled) return CopyTextBounded(out, capacity, text);
  built += p;
  return CopyTextBounded(out, capacity, built.c_str());
}
