// Number conversions shared by every subsystem.
#pragma once

#include <cstdint>

// Truncates a real towards zero into an i32 with the result the engine's scripts have always
// seen from the processor's conversion: NaN and every value outside the i32 range give
// 0x80000000 (INT32_MIN). A plain cast of such a value is undefined behaviour in C++, so
// every real that becomes an integer goes through here.
inline int32_t TruncToInt32(double v) {
  // Written so that NaN fails the test: both comparisons are false for it.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline int32_t ClampInt32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A text read as a decimal integer: leading spaces and TABs, one sign, then digits up to the
// first other byte. No digits give 0; values beyond the i32 range saturate.
inline int32_t ParseDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Saturate instead of overflowing: 2^31 is the largest magnitude that matters.
    if (value <= 2147483648LL) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The truth words of scripts and settings: "TRUE" gives 1 and "FALSE" 0, in any mix of
// cases, when they are the whole text; any other text (or null) gives -1.
inline int TruthWord(const char* text) {
  if (!text) return -1;
  static const char* const kWords[] = {"TRUE", "FALSE"};
  for (const char* word : kWords) {
    const char* p = text;
    const char* w = word;
    for (; *w; ++p, ++w) {
      const char c = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
      if (c != *w) break;
    }
    if (!*w && !*p) return word[0] == 'T' ? 1 : 0;
  }
  return -1;
}
