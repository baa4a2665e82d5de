// Pixel routines beside the blend routines: the glyph blit into the back buffer and the
// affine span copy into a plain pixel array. The mask hook, DrawMaskComponent, is declared
// with the other drawing services in graphics_services.h. All run under SceneLock.
#pragma once

#include <cstdint>

struct FontRecord;
struct Sprite;

// Draws the record's glyph (glyphMetrics, textMetrics.ascent, glyphBuffer) at pen position
// (x, y) into the back buffer in color, after the outline passes that effectFlags asks for in
// outlineColor. A glyph is drawn whole when it reaches the DirtyRect and lies inside the
// screen; outline pixels that would fall off the screen are left out. Sets FrameDrawn; adds
// nothing to the DirtyRect. Always 1.
int BlitGlyph(int32_t x, const FontRecord* record, int32_t y);

// Copies the sprite's texels, nearest-sampled, into rows x width pixels of destination along
// its span table rows 0 .. rows - 1 (the caller transformed the sprite for that many rows).
void DrawAffineSpans(uint32_t rows, uint32_t* destination, uint32_t width, const Sprite* sprite);
