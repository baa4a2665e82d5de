// Reading a sprite image's texels by 16.16 coordinates, shared by the blend routines, the mask
// draw and the affine span copy. Every read is kept inside the image's pixel block: the row
// index within the row table and the texel within the block's (height + 2) x width pixels. A
// span table made for a larger image than the one the sprite now shows reads the block's
// last texel instead of memory beyond it; reads inside the block are unchanged, including a
// column past the row's end, which is the next row's texel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/cpu_image.h"

struct TexelSource {
  const uint32_t* first = nullptr;  // first pixel of the block
  ptrdiff_t last = 0;               // index of the block's last pixel
  uint8_t* const* rows = nullptr;
  uint32_t rowCount = 0;            // entries of the row table (4 x height)
};

inline bool OpenTexels(const CpuImage* image, TexelSource* t) {
  if (!image || !image->pixels || !image->rows || image->width <= 0 || image->height <= 0) return false;
  t->first = reinterpret_cast<const uint32_t*>(image->pixels);
  t->last = static_cast<ptrdiff_t>(image->height + 2) * image->width - 1;
  t->rows = image->rows;
  t->rowCount = static_cast<uint32_t>(image->height) * 4;
  return true;
}

// Index in the block of texel x of row y (both 0..65535).
inline ptrdiff_t TexelIndex(const TexelSource& t, uint32_t x, uint32_t y) {
  const uint32_t row = std::min(y, t.rowCount - 1);
  const ptrdiff_t index = reinterpret_cast<const uint32_t*>(t.rows[row]) - t.first + x;
  return std::clamp<ptrdiff_t>(index, 0, t.last);
}

inline uint32_t Nearest(const TexelSource& t, uint32_t u, uint32_t v) {
  return t.first[TexelIndex(t, (u >> 16) & 0xFFFF, (v >> 16) & 0xFFFF)];
}
