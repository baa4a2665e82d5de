#include "foundation/number_pattern.h"

#include <cstring>

namespace {

struct Field {
  bool zeroPad = false;
  int width = 0;
  size_t length = 0;  // bytes of the field in the pattern, from its "%"; 0: not a field
};

// Reads a field starting at p (which points at a "%" that does not start "%%").
Field ReadField(const char* p) {
  Field f;
  size_t i = 1;
  if (p[i] == '0') {
    f.zeroPad = true;
    ++i;
  }
  int width = 0;
  while (p[i] >= '0' && p[i] <= '9') {
    if (width <= kNumberPatternMaxWidth) width = width * 10 + (p[i] - '0');
    ++i;
  }
  if (p[i] != 'd') return Field{};
  f.width = width;
  f.length = i + 1;
  return f;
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
      const Field f = ReadField(p);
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

  size_t used = 0;
  auto put = [&](char c) {
    if (used + 1 >= capacity) return false;
    out[used++] = c;
    return true;
  };
  auto fail = [&]() {
    out[0] = '\0';
    return 0;
  };

  bool fieldDone = false;
  for (const char* p = pattern; *p;) {
    if (p[0] == '%' && p[1] == '%') {
      if (!put('%')) return fail();
      p += 2;
      continue;
    }
    const Field f = p[0] == '%' ? ReadField(p) : Field{};
    if (!f.length) {
      if (!put(*p)) return fail();
      ++p;
      continue;
    }
    if (fieldDone || f.width > kNumberPatternMaxWidth) return fail();
    fieldDone = true;
    p += f.length;

    // Digits of |number| without overflow for INT32_MIN.
    char digits[16];
    int n = 0;
    uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    const int signWidth = number < 0 ? 1 : 0;
    const int pad = f.width > n + signWidth ? f.width - n - signWidth : 0;
    if (!f.zeroPad) {
      for (int i = 0; i < pad; ++i)
        if (!put(' ')) return fail();
    }
    if (signWidth && !put('-')) return fail();
    if (f.zeroPad) {
      for (int i = 0; i < pad; ++i)
        if (!put('0')) return fail();
    }
    while (n) {
      if (!put(digits[--n])) return fail();
    }
  }
  out[used] = '\0';
  return 1;
}
