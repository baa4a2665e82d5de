// TVSI raw image files: the engine's own uncompressed picture format, used for save
// thumbnails and for images changed in memory. Little-endian:
//   0 "TVSI", 4 u32 0xF1F1FAC4, 8 u16 flags, 10 u32 width, 14 u32 second width,
//   18 u32 height, 22 u32 second height, 26 the pixels (blue, green, red, alpha; top row first,
//   width x 4 bytes a row, no padding, no spare rows).
// Files are written as they are (not packed); a file packed as a TVSF block reads back too,
// because the loose-file load expands it. These functions take no lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuImage;

constexpr size_t kRawImageHeaderBytes = 26;
constexpr uint32_t kRawImageWord = 0xF1F1FAC4u;

// An image made from TVSI bytes (untrusted), with its row table; null when the magic or the
// word is wrong, a side is 0 or above kMaxImageSide, or the pixels are not all there. The
// preloaded flag is never taken from a file.
CpuImage* ParseRawImage(const uint8_t* data, size_t size);
// Loads path through the file object and parses it; null for a null or empty path, a missing
// or empty file, or bytes ParseRawImage refuses.
CpuImage* ReadRawImage(const char* path);
// The file image of a CpuImage in a memory block of *size bytes (FreeBlock), or null.
uint8_t* EncodeRawImage(const CpuImage* image, size_t* size);
// Writes the image to path through the file object (the old file stays until the new one is
// complete). 1, or 0 for a null image or path, or when the file cannot be written whole.
int WriteRawImage(const CpuImage* image, const char* path);
