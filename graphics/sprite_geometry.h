// SpriteGeometry: where a sprite's picture lands on the 800 x 600 screen. The model polygon
// (relative to the pivot, y up) with its texture corners, the transform inputs (position,
// angles, scale, pivot), the projected screen points and the per-row span table that the blend
// routines walk. Allocated with its sprite (canvas records embed one of their own) and changed
// only under SceneLock.
#pragma once

#include <cstdint>

#include "graphics/span_edge.h"

constexpr int kSpanRows = 600;  // the screen's rows; a render target uses the same numbering

struct SpriteGeometry {
  int32_t vertexCount = 0;   // 4 quad, 3 triangle, 0 never projected (glyph sprites)
  double model[4][3] = {};   // x, y, z of each vertex; vertex 0 is the top-left corner
  int32_t width = 0;         // size of the quad in pixels
  int32_t height = 0;
  int16_t texU[4] = {};      // texel column and row of each vertex
  int16_t texV[4] = {};
  int16_t screenX[4] = {};   // projected points; -32768 everywhere when not drawn
  int16_t screenY[4] = {};
  double position[3] = {};   // x and y of the last transform; z is the depth under a camera
  double angleExact[3] = {}; // exact angles in degrees, for the rotate animation
  int32_t angle[3] = {};     // whole degrees about X, Y and Z: what the transform uses
  int32_t scale[3] = {};     // 1/1000 along X, Y and Z
  double pivot[3] = {};      // offset of the model origin from the sprite's (x, y)
  const SpanEdge* clipSpans = nullptr;  // the owning canvas's per-row extent, or null
  SpanEdge edges[kSpanRows];
  // Row r draws columns edges[r].left up to edges[r].left + spanWidth[r]; column left + k
  // takes texel ((spanU + k spanDU) >> 16, (spanV + k spanDV) >> 16).
  int32_t spanWidth[kSpanRows] = {};
  int32_t spanU[kSpanRows] = {};
  int32_t spanV[kSpanRows] = {};
  int32_t spanDU[kSpanRows] = {};
  int32_t spanDV[kSpanRows] = {};
};

// The default quad of a width x height picture: an unscaled, unturned transform at (x, y)
// covers columns x .. x + width - 1 and rows y .. y + height - 1 with texel (0, 0) at (x, y)
// (for even sizes). Leaves the model z values alone. 1, or 0 for a null geometry.
int InitSpriteGeometry(SpriteGeometry* geometry, int32_t width, int32_t height);
