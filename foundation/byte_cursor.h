// A bounded cursor over untrusted bytes (files, archives, saves). Every read checks what is
// left; a read past the end fails, leaves the output zeroed and marks the cursor bad, so a
// parser can read a whole record and test ok() once. Values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteCursor {
 public:
  ByteCursor(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* current() const { return data_ + pos_; }

  // Moves to an absolute offset; offsets beyond the end fail.
  bool Seek(size_t offset) {
    if (offset > size_) return Fail();
    pos_ = offset;
    return true;
  }
  bool Skip(size_t n) {
    if (n > remaining()) return Fail();
    pos_ += n;
    return true;
  }
  bool Read(void* out, size_t n) {
    if (n > remaining()) {
      if (out && n) std::memset(out, 0, n);
      return Fail();
    }
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  uint8_t U8() { return ReadLE<uint8_t>(); }
  uint16_t U16() { return ReadLE<uint16_t>(); }
  uint32_t U32() { return ReadLE<uint32_t>(); }
  uint64_t U64() { return ReadLE<uint64_t>(); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Reads a field of fieldSize bytes holding a NUL-terminated text into dest (capacity
  // bytes, always terminated); the text is cut at capacity - 1 bytes.
  bool TextField(char* dest, size_t capacity, size_t fieldSize);

 private:
  template <typename T>
  T ReadLE() {
    uint8_t b[sizeof(T)];
    if (!Read(b, sizeof b)) return 0;
    uint64_t v = 0;
    for (size_t i = sizeof(T); i-- > 0;) v = (v << 8) | b[i];
    return static_cast<T>(v);
  }
  bool Fail() {
    ok_ = false;
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

inline bool ByteCursor::TextField(char* dest, size_t capacity, size_t fieldSize) {
  if (capacity) dest[0] = '\0';
  if (fieldSize > remaining()) return Fail();
  const char* src = reinterpret_cast<const char*>(data_ + pos_);
  size_t n = 0;
  while (n < fieldSize && src[n] != '\0' && n + 1 < capacity) {
    dest[n] = src[n];
    ++n;
  }
  if (capacity) dest[n] = '\0';
  pos_ += fieldSize;
  return true;
}

// Little-endian writers for building file images.
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutF64(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  PutU64(p, bits);
}
