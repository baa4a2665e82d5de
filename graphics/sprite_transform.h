// The sprite transform: scales, turns and places a geometry's model polygon, projects it to
// screen points (a fixed perspective 1000 units in front of the eye, or through a Camera) and
// rasterises it into the per-row span table. Owners call TransformSprite after every change of
// position, pivot, angles or scale, under SceneLock.
//
// Screen coordinates are 32-bit while rasterising, so a sprite far larger than the screen is
// still cut correctly; the stored screen points saturate at the 16-bit range. A projection
// that is not finite, lands outside the 32-bit range, or has a vertex at or behind the eye is
// not drawn: every row empty and every screen point -32768.
#pragma once

#include <cstdint>

#include "graphics/sprite_geometry.h"

struct Camera;

// Projects the geometry for a sprite at (x, y) into a destination of rows rows (at most 600;
// 600 for the screen) and rebuilds its span table. Null does nothing.
void TransformSprite(SpriteGeometry* geometry, const Camera* camera, int rows, int32_t x, int32_t y);
// Rebuilds the span table from the stored screen points.
void BuildSpanTable(SpriteGeometry* geometry, int rows);
// Sets the pivot and the model x and y from the words ("left", "center", "right" or a column
// 0 to width; "top", "middle", "bottom" or a row 0 to height; a word counts when it begins with
// the letters). A number outside its range leaves that axis alone. 1, or 0 (nothing changed)
// for a null geometry or word, or a word of 16 characters or more.
int SetSpriteVertex(SpriteGeometry* geometry, const char* horizontal, const char* vertical, int32_t width,
                    int32_t height);
