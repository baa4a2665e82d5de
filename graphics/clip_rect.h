// ClipRect: the clip rectangle of a canvas, kept in the canvas record and shared by every
// sprite drawn in that canvas. The horizontal values are in bytes of 32-bit pixels (x times 4)
// because the blend routines step through destination rows in bytes. Owned by the canvas; read
// under SceneLock.
#pragma once

#include <cstdint>

struct ClipRect {
  int32_t leftBytes = 0;   // left column times 4
  int32_t top = 0;         // first row
  int32_t widthBytes = 0;  // width in columns times 4
  int32_t height = 0;      // rows
};

