// SpanEdge: one screen row of a rasterised polygon, the leftmost and rightmost polygon column
// on that row with the 16.16 texture coordinates there. A sprite geometry holds one per screen
// row; a canvas hands its own table to the sprites drawn in it, which are clipped to it. Written
// by the sprite transform under SceneLock, read by the blend routines.
#pragma once

#include <cstdint>

constexpr int16_t kSpanEmptyLeft = 32767;
constexpr int16_t kSpanEmptyRight = -32768;

struct SpanEdge {
  int16_t left = kSpanEmptyLeft;    // 32767 when the row is empty
  int16_t right = kSpanEmptyRight;  // -32768 when the row is empty
  int32_t uLeft = 0;                // 16.16 texture coordinates at left
  int32_t vLeft = 0;
  int32_t uRight = 0;               // 16.16 texture coordinates at right
  int32_t vRight = 0;
};

// Empties the first count records (left 32767, right -32768, texture fields 0).
void ClearSpanEdges(SpanEdge* edges, int count);
