// Setting one row of a sprite's span table by hand, for tests of the routines that walk it.
#pragma once

#include <cstdint>

#include "graphics/sprite_geometry.h"

// Row y covers columns left .. right - 1, starting at texel (u, v) in 16.16 and stepping
// (du, dv) per column.
inline void SetSpanRow(SpriteGeometry* g, int y, int left, int right, uint32_t u, uint32_t v, uint32_t du = 0x10000,
                       uint32_t dv = 0) {
  g->edges[y].left = static_cast<int16_t>(left);
  g->edges[y].right = static_cast<int16_t>(right);
  g->spanWidth[y] = right - left;
  g->spanU[y] = static_cast<int32_t>(u);
  g->spanV[y] = static_cast<int32_t>(v);
  g->spanDU[y] = static_cast<int32_t>(du);
  g->spanDV[y] = static_cast<int32_t>(dv);
}
