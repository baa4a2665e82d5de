#include "foundation/number_pattern.h"

#include <cstring>
#include <string>

#include "foundation/text_format.h"

namespace {

// The field at p (a "%" that does not start "%%"): "%d" with at most the "0" flag and a
// width; length 0 for any other form, which the pattern keeps as it stands.
FormatConversion ReadField(const char* p) {
  const FormatConversion c = ReadFormatConversion(p);
  if (c.letter != 'd' || c.leftAlign || c.plusSign || c.spaceSign || c.alternate || c.precision >= 0)
    return FormatConversion{};
  return c;
}

}  // namespace

int CountNumberFields(const char* pattern) {
  if (!pattern) return 0;
  int count = 0;
  for (const char* p = pattern; *p;) {
    if (p[0] == '%' && p[1] == '%') {
      p += 2;
      continue;
    }
    if (p[0] == '%') {
      const FormatConversion f = ReadField(p);
      if (f.length) {
        ++count;
        p += f.length;
        continue;
      }
    }
    ++p;
  }
  return count;
}

int FormatNumberPattern(char* out, size_t capacity, const char* pattern, int32_t number) {
  if (!out || capacity == 0) return 0;
  out[0] = '\0';
  if (!pattern) return 0;

  std::string built;
  bool fieldDone = false;
  for (const char* p = pattern; *p;) {
    if (p[0] == '%' && p[1] == '%') {
      built.push_back('%');
      p += 2;
      continue;
    }
    const FormatConversion f = p[0] == '%' ? ReadField(p) : FormatConversion{};
    if (!f.length) {
      built.push_back(*p++);
      continue;
    }
    if (fieldDone || f.width > kNumberPatternMaxWidth) return 0;
    fieldDone = true;
    p += f.length;
    FormatValue value;
    value.number = number;
    AppendFormatted(&built, f, value);
  }
  // A name that does not fit is refused whole rather than cut to another name.
  if (built.size() + 1 > capacity) return 0;
  std::memcpy(out, built.c_str(), built.size() + 1);
  return 1;
}
