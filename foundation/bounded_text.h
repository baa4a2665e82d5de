// Bounded copies into the engine's fixed-size text fields. Every copy of a text into a
// fixed field goes through here, so a long text is cut at the field's byte limit and never
// inside a two-byte Shift-JIS character, and the field always ends with a NUL.
#pragma once

#include <cstddef>

// True for a byte that starts a two-byte Shift-JIS character (0x81-0x9F, 0xE0-0xFC).
inline bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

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
