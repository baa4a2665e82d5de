/*
 * Copies text into fixed-size buffers, stopping before a two-byte character that would not fit
 * whole.
 */
#include "foundation/bounded_text.h"

size_t CopyTextBoundedN(char* dest, size_t capacity, const char* src, size_t srcLength) {
  if (capacity == 0) return 0;
  size_t n = 0;
  if (src) {
    while (n < srcLength && src[n] != '\0') {
      const unsigned char c = static_cast<unsigned char>(src[n]);
      // A lead byte followed by the terminator (or the end) counts as one byte.
      size_t width = 1;
      if (IsSjisLeadByte(c) && n + 1 < srcLength && src[n + 1] != '\0') width = 2;
      // One byte stays reserved for the NUL: with capacity 4 and two bytes copied, a two-byte
      // character is left out.
      if (n + width > capacity - 1) break;
      for (size_t i = 0; i < width; ++i) dest[n + i] = src[n + i];
      n += width;
    }
  }
  dest[n] = '\0';
  return n;
}

size_t CopyTextBounded(char* dest, size_t capacity, const char* src) {
  return CopyTextBoundedN(dest, capacity, src, static_cast<size_t>(-1));
}
