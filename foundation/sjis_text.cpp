/*
 * Reads Shift-JIS text held in plain char strings: stepping by character, mapping case, skipping
 * script comments, matching braces, parsing colours, splitting off file names and fetching table
 * strings. The scanners build on SjisNextChar, because the second byte of a pair can equal an
 * ASCII letter, brace or backslash and must not be tested alone. Colour parsing goes from
 * ParseColor down to ParseHexOrColorName, which reads both single components and whole values. The
 * one piece of shared state is the string table loader; until it is set, lookups give empty text.
 */
#include "foundation/sjis_text.h"

#include <atomic>
#include <cstring>

#include "foundation/bounded_text.h"

namespace {

// Plain char may be signed, and 0x81 would then compare as -127 in the range tests.
inline unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

// Half-width katakana are single bytes although they lie above 0x80.
inline bool IsKatakanaByte(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

inline bool IsLead(unsigned char c) { return IsSjisLeadByte(c); }

std::atomic<StringTableLoader> gStringTableLoader{nullptr};

// Skips blanks, whole characters at a time.
const char* SkipBlanks(const char* p) {
  for (int w = SjisBlankWidth(p); w > 0; w = SjisBlankWidth(p)) p += w;
  return p;
}

// The next component of an "RGB(" form: up to two bytes, never past the NUL, then the blanks,
// commas and closing parentheses behind it.
uint32_t TakeRgbPair(const char** position) {
  // Components are hexadecimal and two bytes wide: "RGB(10,20,30)" gives 0x102030, and "255" would
  // be read as 25 followed by 5. In "5," the comma is taken into the pair and ignored as a
  // non-digit. Components missing at the end of the text count as 0.
  const char* p = *position;
  char pair[3] = {};
  int n = 0;
  while (n < 2 && p[n] != '\0') {
    pair[n] = p[n];
    ++n;
  }
  p += n;
  const uint32_t value = ParseHexOrColorName(pair);
  for (;;) {
    const int w = SjisBlankWidth(p);
    if (w > 0) {
      p += w;
    } else if (*p == ',' || *p == ')') {
      ++p;
    } else {
      break;
    }
  }
  *position = p;
  return value;
}

// Capitals only: the caller has already raised the text to upper case.
int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* SjisNextChar(const char* p) {
  if (!p || *p == '\0') return p;
  // A lead byte cut off by the NUL counts as one byte, so a loop still lands on the NUL instead of
  // jumping over it.
  if (IsLead(Byte(p)) && p[1] != '\0') return p + 2;
  return p + 1;
}

const char* SjisNextCharWithin(const char* p, const char* end) {
  if (!p || !end || p >= end) return p;
  if (IsLead(Byte(p)) && end - p >= 2) return p + 2;
  return p + 1;
}

uint32_t SjisCharCode(const char* p) {
  if (!p) return 0;
  const unsigned char c = Byte(p);
  if (IsLead(c) && p[1] != '\0') return c * 256u + Byte(p + 1);
  return c;
}

const char* SjisPrevChar(const char* p, const char* start) {
  if (!p || !start || p <= start) return nullptr;
  // Decides from the preceding byte alone, without rescanning from start. Bytes from 0x3F up,
  // ASCII letters and '\' included, are taken as the second half of a pair unless they lie in the
  // katakana range: from the end of "ab" the result points at 'a'. FindClosingBrace depends on
  // this.
  const unsigned char b = Byte(p - 1);
  if (b < 0x3F || IsKatakanaByte(b)) return p - 1;
  if (p - start < 2) return nullptr;
  return p - 2;
}

int SjisCharCount(const char* text) {
  if (!text) return 0;
  int count = 0;
  const char* p = text;
  while (*p != '\0') {
    p = SjisNextChar(p);
    if (*p != '\0') ++count;
  }
  return count;
}

namespace {

int MapCase(char* text, char from, char to) {
  if (!text || *text == '\0') return 0;
  for (char* p = text; *p != '\0';) {
    const unsigned char c = Byte(p);
    if (c >= 0x81) {
      // Crude on purpose: the byte after any high byte is never mapped (katakana included).
      p += (p[1] != '\0') ? 2 : 1;
      continue;
    }
    if (*p >= from && *p <= from + 25) *p = static_cast<char>(*p - from + to);
    ++p;
  }
  return 1;
}

}  // namespace

int SjisToUpper(char* text) { return MapCase(text, 'a', 'A'); }
int SjisToLower(char* text) { return MapCase(text, 'A', 'a'); }

int StrEqual(const char* a, const char* b) {
  // Empty strings match nothing, not even each other.
  if (!a || !b || *a == '\0' || *b == '\0') return 0;
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

int IsNumberString(const char* text) {
  if (!text || *text == '\0') return 0;
  // Only the characters are checked, not their order, so "1-2" and a lone "+" pass too.
  for (const char* p = text; *p != '\0'; ++p) {
    if (!((*p >= '0' && *p <= '9') || *p == '+' || *p == '-')) return 0;
  }
  return 1;
}

uint32_t StringByteSum(const char* text) {
  uint32_t sum = 0;
  if (!text) return 0;
  for (const char* p = text; *p != '\0'; ++p) sum += Byte(p);
  return sum;
}

int SjisBlankWidth(const char* p) {
  if (!p) return 0;
  switch (*p) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return 1;
    default:
      break;
  }
  // Reading the second byte stays inside the string: the first is not the NUL, so the second is at
  // worst the NUL itself.
  if (Byte(p) == 0x81 && Byte(p + 1) == 0x40) return 2;  // full-width space
  return 0;
}

int SkipComment(const char** position) {
  if (!position || !*position || **position == '\0') return 0;
  const char* p = *position;
  if (p[0] == '/' && p[1] == '/') {
    while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
    // The line end goes with the comment, "\r\n" as a whole.
    if (*p != '\0') ++p;
    if (*p == '\n') ++p;
    *position = p;
    return 1;
  }
  if (p[0] == '/' && p[1] == '*') {
    // Byte scan: no trail byte can be '/' or '*'.
    p += 2;
    int level = 1;
    while (*p != '\0') {
      if (p[0] == '/' && p[1] == '*') {
        ++level;
        p += 2;
      } else if (p[0] == '*' && p[1] == '/') {
        if (--level == 0) break;
        p += 2;
      } else {
        ++p;
      }
    }
    // Steps over the closing mark the loop stopped on. An unclosed comment has stopped at the NUL,
    // and nothing is added.
    for (int i = 0; i < 2 && *p != '\0'; ++i) ++p;
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    *position = p;
    return 1;
  }
  // A bare line end also returns 1, so a result of 1 means that the position moved, not that a
  // comment was found.
  if (*p == '\r' || *p == '\n') {
    ++p;
    if (*p == '\n') ++p;
    // A line that begins with '.' is a comment; its own line end is left for the next call.
    if (*p == '.') {
      while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
    }
    *position = p;
    return 1;
  }
  return 0;
}

const char* FindClosingBrace(const char* text) {
  if (!text || *text == '\0') return nullptr;
  // The opening brace must lie within text: counting starts at 0, and a '}' met before any '{'
  // gives null.
  int level = 0;
  bool inString = false;
  const char* p = text;
  while (*p != '\0') {
    // Comments go first, so quotes and braces inside them are not counted; inside a string, "//"
    // is ordinary text.
    if (!inString) {
      const char* q = p;
      if (SkipComment(&q)) {
        p = q;
        continue;
      }
    }
    if (!inString && *p == '}') {
      --level;
      if (level == 0) return p;
      if (level < 0) return nullptr;
    } else if (!inString && *p == '{') {
      ++level;
    } else if (*p == '"') {
      // Escaped only when the character before, by SjisPrevChar's one-byte rule, begins with
      // '\'. Scripts rely on this exact rule (a lone "\"" right after one byte is not escaped).
      const char* before = SjisPrevChar(p, text);
      const bool escaped = before && *before == '\\';
      if (!escaped) inString = !inString;
    }
    p = SjisNextChar(p);
  }
  return nullptr;
}

// Values are 0xRRGGBB. ParseHexOrColorName takes the first word that the text begins with, so a
// word that is the start of another would have to come after it.
const ColorWord kColorWords[kColorWordCount] = {
    {"CLEAR", 0x000000},  {"BLACK", 0x000000}, {"GRAY", 0x808080},   {"SILVER", 0xC0C0C0},
    {"WHITE", 0xFFFFFF},  {"RED", 0xFF0000},   {"LIME", 0x00FF00},   {"BLUE", 0x0000FF},
    {"YELLOW", 0xFFFF00}, {"AQUA", 0x00FFFF},  {"FUCHSIA", 0xFF00FF}, {"MAROON", 0x800000},
    {"GREEN", 0x008000},  {"NAVY", 0x000080},  {"OLIVE", 0x808000},  {"TEAL", 0x008080},
    {"PURPLE", 0x800080},
};

uint32_t ParseHexOrColorName(const char* text) {
  if (!text || *text == '\0') return 0;
  // Longer texts are cut: nothing a colour needs lies beyond 255 bytes.
  char copy[256];
  CopyTextBounded(copy, sizeof copy, text);
  SjisToUpper(copy);
  const char* p = copy;
  bool tryNames = true;
  if (p[0] == '0' && p[1] == 'X') {
    p += 2;
  } else if (p[0] == '0') {
    tryNames = false;
  } else if (p[0] == '#' || p[0] == '"') {
    ++p;
  }
  if (tryNames) {
    // Names come before digits because their letters can be hex digits: "BLUE" read as a number
    // would give 0xBE.
    for (const ColorWord& w : kColorWords) {
      if (std::strncmp(p, w.word, std::strlen(w.word)) == 0) return w.value;
    }
  }
  uint32_t value = 0;
  for (; *p != '\0'; ++p) {
    const int d = HexDigit(Byte(p));
    // Other characters are skipped, not treated as an end: "FF-80" gives 0xFF80. Beyond eight
    // digits the earliest ones are shifted out.
    if (d >= 0) value = value * 16u + static_cast<uint32_t>(d);
  }
  return value;
}

int ParseColor(const char* text, uint32_t* color, uint32_t* alpha) {
  if (!text || *text == '\0') return 0;
  uint32_t c = 0;
  uint32_t a = 0;
  if (text[0] == '#') {
    const size_t n = std::strlen(text + 1);
    const char* digits = text + 1;
    // Any other digit count leaves colour and alpha at 0 but still returns 1.
    if (n == 3 || n == 4 || n == 6 || n == 8) {
      const size_t width = (n <= 4) ? 1 : 2;
      for (size_t i = 0; i < n / width; ++i) {
        char pair[3] = {};
        pair[0] = digits[i * width];
        // With width 1 this is the same digit again, so "#F80" becomes FF, 88, 00 and the colour
        // 0xFF8800.
        pair[1] = digits[i * width + width - 1];
        const uint32_t value = ParseHexOrColorName(pair);
        if (i < 3) {
          c = c * 256u + value;
        } else {
          a = value;
        }
      }
      if (n == 3 || n == 6) a = 255;
    }
  } else if (std::strncmp(text, "RGB(", 4) == 0 || std::strncmp(text, "RGBA(", 5) == 0) {
    const bool withAlpha = text[3] == 'A';
    const char* p = SkipBlanks(text + (withAlpha ? 5 : 4));
    // Two hex digits cannot exceed 255 and no colour word is that short, so a component never
    // spills into the one before it.
    for (int i = 0; i < 3; ++i) c = c * 256u + TakeRgbPair(&p);
    a = withAlpha ? TakeRgbPair(&p) : 255;
  } else {
    c = ParseHexOrColorName(text);
    a = 255;
  }
  if (color) *color = c;
  if (alpha) *alpha = a;
  return 1;
}

const char* FindFileNamePart(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  // Whole characters, because a second byte may be 0x5C, the code of '\', and would split the
  // name.
  for (const char* p = path; *p != '\0'; p = SjisNextChar(p)) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

int GetFileNamePart(const char* path, char* dest, size_t capacity) {
  if (!path || *path == '\0' || !dest) return 0;
  const char* name = FindFileNamePart(path);
  if (*name == '\0') return 0;
  const size_t length = std::strlen(name);
  // A name that does not fit is refused, not cut, and dest stays untouched.
  if (length >= capacity) return 0;
  std::memset(dest, 0, capacity);
  std::memcpy(dest, name, length);
  return 1;
}

void SetStringTableLoader(StringTableLoader loader) { gStringTableLoader.store(loader); }

int LoadStringText(uint32_t id, char* dest, size_t capacity) {
  if (!dest || capacity == 0) return 0;
  dest[0] = '\0';
  // Read once, so the null test and the call see the same loader even if another thread replaces
  // it in between.
  const StringTableLoader loader = gStringTableLoader.load();
  if (!loader) return 0;
  const int found = loader(id, dest, capacity);
  // Ends the text even if the loader filled the whole buffer; a failed lookup then leaves it
  // empty.
  dest[capacity - 1] = '\0';
  if (!found) dest[0] = '\0';
  return found ? 1 : 0;
}

int ShowErrorMessage(uint32_t stringId, plat::BoxIcon icon, plat::BoxButtons buttons) {
  char text[512];
  char caption[512];
  // The results can be ignored: a string that is not found leaves an empty text, and the box still
  // appears.
  LoadStringText(stringId, text, sizeof text);
  LoadStringText(kGameTitleStringId, caption, sizeof caption);
  return plat::ShowMessageBox(text, caption, buttons, icon);
}

char FindDriveByVolumeLabel(const char* /*label*/) { return 0; }
