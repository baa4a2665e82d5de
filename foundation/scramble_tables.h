// The byte substitution that archives and packed blocks apply to the head of their data, and
// the seeds of the two name hashes. These are a format detail: every writer (the engine's
// packer, tvstool) and every reader must use the same values, so they live only here.
#pragma once

#include <cstdint>

// A permutation of 0..255.
inline constexpr uint8_t SubstitutionTable[256] = {
    0x51, 0xC8, 0x95, 0x61, 0xD2, 0x8E, 0x41, 0xAD, 0x42, 0x9D, 0x50, 0xA4, 0xF5, 0x46, 0x60, 0x9B,
    0xCD, 0x6D, 0x89, 0xED, 0xC4, 0x15, 0xB3, 0x3D, 0x5B, 0xE8, 0x6A, 0xAF, 0xA2, 0xF8, 0x20, 0xE6,
    0x09, 0x53, 0x40, 0xFC, 0xCC, 0xF1, 0xAE, 0x90, 0xD5, 0xFE, 0x8B, 0xA7, 0x0D, 0xD4, 0x83, 0xFA,
    0x3A, 0x0B, 0xF3, 0x04, 0x57, 0xC2, 0x56, 0x08, 0x4C, 0x7D, 0x07, 0xA3, 0xF0, 0x3F, 0x0C, 0x94,
    0xDC, 0x5A, 0x1F, 0x78, 0x24, 0xE9, 0x77, 0x63, 0xC6, 0x22, 0x9F, 0x4A, 0xB2, 0xBE, 0x00, 0x5F,
    0x2A, 0x03, 0x0A, 0xA9, 0x93, 0x34, 0xF6, 0x7B, 0x2E, 0xF9, 0x72, 0xC3, 0x16, 0xFD, 0x06, 0x7A,
    0xB7, 0xD1, 0x3E, 0x26, 0xF7, 0xCF, 0xB1, 0x27, 0x25, 0x4D, 0x2B, 0xA1, 0x1A, 0xE1, 0x9C, 0x12,
    0xEC, 0x7E, 0x4B, 0x45, 0x67, 0xDF, 0x7C, 0xBC, 0xD8, 0x3B, 0xDE, 0x66, 0x54, 0xCA, 0x1D, 0x13,
    0xA5, 0xBF, 0x33, 0x05, 0xC1, 0xDD, 0x7F, 0x37, 0x38, 0xE3, 0x97, 0x2F, 0x6E, 0xD7, 0x75, 0x4F,
    0x1E, 0x32, 0xE0, 0x74, 0xB4, 0xBD, 0xA8, 0x92, 0x31, 0x49, 0x1B, 0x14, 0xFF, 0xDA, 0xBA, 0x17,
    0xC7, 0x88, 0x6F, 0x6B, 0x64, 0x8A, 0xDB, 0x30, 0x0F, 0xF4, 0x70, 0x02, 0x52, 0x0E, 0x43, 0xC9,
    0x91, 0xA6, 0xE7, 0x87, 0x85, 0x2D, 0x01, 0x62, 0x35, 0x2C, 0x84, 0x23, 0x59, 0x73, 0x69, 0x8C,
    0x5C, 0x9E, 0xC0, 0x86, 0xF2, 0xEA, 0xB6, 0xE4, 0x47, 0x1C, 0x5D, 0x58, 0x82, 0x79, 0xAA, 0x98,
    0x5E, 0xEF, 0x65, 0x21, 0x96, 0xE2, 0x44, 0xCB, 0xEB, 0xD6, 0xA0, 0x99, 0x10, 0x6C, 0xD0, 0x71,
    0xB0, 0x55, 0x68, 0xB5, 0x81, 0xD3, 0xFB, 0xD9, 0xAC, 0x48, 0x18, 0xBB, 0x11, 0x8F, 0xB9, 0xE5,
    0x39, 0x8D, 0xEE, 0x28, 0x76, 0x9A, 0xAB, 0x3C, 0x29, 0xB8, 0x19, 0x80, 0xCE, 0x4E, 0x36, 0xC5,
};

// inverse[SubstitutionTable[i]] == i.
struct InverseTable {
  uint8_t bytes[256];
  constexpr InverseTable() : bytes{} {
    for (int i = 0; i < 256; ++i) bytes[SubstitutionTable[i]] = static_cast<uint8_t>(i);
  }
  constexpr uint8_t operator[](int i) const { return bytes[i]; }
};
inline constexpr InverseTable InverseSubstitutionTable{};

// Seed S of FileNameHash (the key of packed blocks).
inline constexpr uint32_t kFileNameHashSeed = 0x7D3A91C5u;
// Seed A of EntryNameHash (archive index lookups).
inline constexpr uint32_t kEntryNameHashSeed = 0x4E2B6F17u;

// Substitutes one byte of a scrambled head with key byte k, and undoes it.
inline uint8_t ScrambleByte(uint8_t b, uint8_t k) { return SubstitutionTable[static_cast<uint8_t>(b + k)]; }
inline uint8_t DescrambleByte(uint8_t s, uint8_t k) { return static_cast<uint8_t>(InverseSubstitutionTable[s] - k); }

// --- Archive names and entry heads --------------------------------------------------------
// The packer and the index reader must agree on these formulas byte for byte; changing any
// of them makes every existing archive unreadable.

// The key byte for byte `position` of the name of index record `index`, mixed from the
// archive's two key words so neighbouring bytes and records get unrelated keys.
inline uint8_t ArchiveNameKeyByte(uint32_t keyWord1, uint32_t keyWord2, uint32_t index, uint32_t position) {
  uint32_t m = keyWord1 ^ (keyWord2 * (index + 1u)) ^ ((position + 1u) * 0x9E3779B1u);
  m ^= m >> 15;
  m *= 0x2C1B3C6Du;
  m ^= m >> 12;
  return static_cast<uint8_t>(m ^ (m >> 8) ^ (m >> 16) ^ (m >> 24));
}
inline uint8_t ScrambleArchiveNameByte(uint8_t b, uint32_t keyWord1, uint32_t keyWord2, uint32_t index,
                                       uint32_t position) {
  return ScrambleByte(b, ArchiveNameKeyByte(keyWord1, keyWord2, index, position));
}
inline uint8_t DescrambleArchiveNameByte(uint8_t s, uint32_t keyWord1, uint32_t keyWord2, uint32_t index,
                                         uint32_t position) {
  return DescrambleByte(s, ArchiveNameKeyByte(keyWord1, keyWord2, index, position));
}

// The per-entry key of an archive entry; only its low byte reaches the head bytes.
inline uint32_t ArchiveEntryKey(uint32_t keyWord1, uint32_t keyWord2, uint32_t nameHash, uint32_t originalSize) {
  uint32_t k = keyWord1 ^ ((keyWord2 << 13) | (keyWord2 >> 19)) ^ nameHash ^ (originalSize * 0x85EBCA6Bu);
  k ^= k >> 16;
  return k;
}

// Byte i of an entry's head (i below the scramble length) is stored as
// SubstitutionTable[(b + key + i) mod 256]. `position` is the entry-relative offset of
// bytes[0]; only the bytes that fall below scrambleLength are touched, so a streaming read
// may start and end anywhere.
inline void ScrambleEntryHead(uint8_t* bytes, uint64_t count, uint64_t position, uint32_t entryKey,
                              uint32_t scrambleLength) {
  for (uint64_t j = 0; j < count && position + j < scrambleLength; ++j)
    bytes[j] = ScrambleByte(bytes[j], static_cast<uint8_t>(entryKey + position + j));
}
inline void DescrambleEntryHead(uint8_t* bytes, uint64_t count, uint64_t position, uint32_t entryKey,
                                uint32_t scrambleLength) {
  for (uint64_t j = 0; j < count && position + j < scrambleLength; ++j)
    bytes[j] = DescrambleByte(bytes[j], static_cast<uint8_t>(entryKey + position + j));
}
