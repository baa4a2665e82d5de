// Bounded copies into the engine's fixed-size text fields. Every copy of a text into a
// fixed field goes through here, so a long text is cut at the field's byte limit and never
// inside a two-byte Shift-JIS character, and the field always ends with a NUL.
#pragma once

#include <cstddef>

// True for a byte that starts a two-byte Shift-JIS character: every byte of 0x81 or above
// except the half-width katakana 0xA1-0xDF (so 0xA0 and 0xFD-0xFF lead as well). Every scan
// of engine text steps by this rule, so all of them see the same characters.
inline bool IsSjisLeadByte(unsigned char c) { return c >= 0x81 && !(c >= 0xA1 && c <= 0xDF); }

// Copies at most capacity - 1 bytes of src (up to its NUL) into dest and terminates it.
// A two-byte character that would not fit whole is left out. Returns the bytes copied.
// capacity 0 writes nothing; a null src gives an empty text.
size_t CopyTextBounded(char* dest, size_t capacity, const char* src);

// The same for a source that is not NUL-terminated: at most srcLength bytes are read.
size_t CopyTextBoundedN(char* dest, size_t capacity, const char* src, size_t srcLength);

template <size_t N>
inline size_t CopyTextField(char (&dest)[N], const char* src) {
  return CopyTextBounded(dest, N, src);
}
