#include "foundation/ini_reader.h"

#include <cstdint>
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/numbers.h"

namespace {

// Section and key patterns had 511-byte working buffers; "[" and "]" take two of the bytes.
constexpr size_t kSectionNameLimit = 509;
constexpr size_t kKeyNameLimit = 511;

// Bytes of the character at p, never running past end. A lead byte with nothing after it
// counts as one byte, so a broken last character cannot carry a read beyond the text.
size_t CharLength(const char* p, const char* end) {
  return (IsSjisLeadByte(static_cast<unsigned char>(*p)) && end - p >= 2) ? 2 : 1;
}

// Bytes of the blank at p (space, TAB, full-width space 0x81 0x40), or 0 for any other
// character. p must be at a character start.
size_t BlankLength(const char* p, const char* end) {
  if (*p == ' ' || *p == '\t') return 1;
  if (end - p >= 2 && static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40) return 2;
  return 0;
}

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end) {
    const size_t n = BlankLength(p, end);
    if (n == 0) break;
    p += n;
  }
  return p;
}

bool StartsWith(const char* p, const char* end, const char* word, size_t length) {
  return static_cast<size_t>(end - p) >= length && std::memcmp(p, word, length) == 0;
}

// CR and LF always end a line, so a file with LF alone reads like one with CR LF. Trail bytes
// of two-byte characters are 0x40 or above and can never be taken for a line end.
const char* LineEnd(const char* p, const char* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

const char* NextLine(const char* lineEnd, const char* end) {
  const char* p = lineEnd;
  if (p < end && *p == '\r') ++p;
  if (p < end && *p == '\n') ++p;
  return p;
}

// The value after '=': from its first non-blank to the point where two blanks, a blank before
// ';' or the line end stop it. A lone blank between two other characters belongs to it.
void ValueExtent(const char* p, const char* lineEnd, const char** start, const char** stop) {
  p = SkipBlanks(p, lineEnd);
  *start = p;
  while (p < lineEnd) {
    const size_t blank = BlankLength(p, lineEnd);
    if (blank == 0) {
      p += CharLength(p, lineEnd);
      continue;
    }
    const char* next = p + blank;
    if (next >= lineEnd || BlankLength(next, lineEnd) != 0 || *next == ';') break;
    p = next;
  }
  *stop = p;
}

}  // namespace

int IniGetValue(const char* text, size_t textSize, const char* section, const char* key,
                void* output, size_t outputSize, int mode) {
  if (output && outputSize) std::memset(output, 0, outputSize);
  if (!text || textSize == 0 || !section || !key) return 0;
  if (mode != IniModeText && mode != IniModeNumber) return 0;
  const size_t sectionLength = std::strlen(section);
  const size_t keyLength = std::strlen(key);
  if (sectionLength == 0 || sectionLength > kSectionNameLimit) return 0;
  if (keyLength == 0 || keyLength > kKeyNameLimit) return 0;

  const char* end = static_cast<const char*>(std::memchr(text, '\0', textSize));
  if (!end) end = text + textSize;

  bool inSection = false;
  for (const char* line = text; line < end;) {
    const char* lineEnd = LineEnd(line, end);
    const char* p = SkipBlanks(line, lineEnd);
    const char* next = NextLine(lineEnd, end);
    if (p >= lineEnd || *p == ';') {
      line = next;
      continue;
    }
    if (!inSection) {
      // Headers are found only at a line start, so "[name]" inside a value is no header.
      inSection = *p == '[' && StartsWith(p + 1, lineEnd, section, sectionLength) &&
                  p + 1 + sectionLength < lineEnd && p[1 + sectionLength] == ']';
      line = next;
      continue;
    }
    if (*p == '[') return 0;  // the next section begins: the key is not in ours
    // A key counts only as a whole word at the line start followed by '=', so neither a longer
    // key (username for name) nor a value that holds the word can stand in for it.
    if (StartsWith(p, lineEnd, key, keyLength)) {
      const char* q = SkipBlanks(p + keyLength, lineEnd);
      if (q < lineEnd && *q == '=') {
        const char* start;
        const char* stop;
        ValueExtent(q + 1, lineEnd, &start, &stop);
        char value[IniValueLimit + 1];
        size_t length = CopyTextBoundedN(value, sizeof value, start, static_cast<size_t>(stop - start));
        while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t')) value[--length] = '\0';
        if (length == 0) return 0;
        if (mode == IniModeText) {
          if (!output || length >= outputSize) return 0;
          std::memcpy(output, value, length + 1);
          return 1;
        }
        if (outputSize != sizeof(int32_t) || !output) return 1;
        const int32_t number = ParseDecimal(value);
        std::memcpy(output, &number, sizeof number);
        return 1;
      }
    }
    line = next;
  }
  return 0;
}

int IniGetValue(const char* text, const char* section, const char* key, void* output,
                size_t outputSize, int mode) {
  return IniGetValue(text, text ? std::strlen(text) : 0, section, key, output, outputSize, mode);
}
