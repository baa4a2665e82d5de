// The glyph cache: ready-made glyph images that the LoadFont command makes and that glyph
// sprites, the message layout and the backlog reuse by font and character code without
// rendering again. A static head entry (id -1, never freed) begins a doubly linked list of
// heap entries appended at the tail; each entry has an id in 1..32767 that the glyph object
// holding it gives back to FreeGlyphImage.
//
// A cache image is shared with the glyph sprites that show it: the entry and each such sprite
// hold one counted reference (the counted form of foundation/cpu_image.h), so freeing the
// entry leaves the image to the sprites and layouts that still stamp it.
//
// Lock: TextLock, taken by every operation here (see text/font_record.h for the order).
#pragma once

#include <cstdint>
#include <vector>

#include "text/font_record.h"

struct GlyphCacheEntry {
  uint32_t fontKey = 0;  // FontKey of the font it was made with
  uint32_t code = 0;     // character code or pair code
  int32_t id = -1;       // kMinGlyphId..kMaxGlyphId; -1 only in the head
  // The record's glyph buffer after rasterising (alpha values, rows padded to 4 bytes): at
  // least kGlyphBitmapSize bytes, more for a glyph that needs more.
  std::vector<uint8_t> bitmap;
  CpuImage* image = nullptr;        // one counted reference
  plat::GlyphMetrics glyphMetrics;  // boxHeight holds the computed row count
  plat::FontMetrics textMetrics;    // of the font at rasterising time
  FontRecord font;                  // the style it was drawn with (no handles, no buffer)
  GlyphCacheEntry* previous = nullptr;
  GlyphCacheEntry* next = nullptr;
};

constexpr uint32_t kGlyphBitmapSize = 4096;
// Ids run from 1: a glyph object's list of ids ends with a 0, so an id 0 would hide the rest.
constexpr int32_t kMinGlyphId = 1;
constexpr int32_t kMaxGlyphId = 32767;

extern GlyphCacheEntry GlyphCache;

// Empties the cache (entries made before are freed) and zeroes CurrentFont. 1.
int InitGlyphCache();
// Draws the code in the record's font into a new entry: the image is the glyph cell, 4 columns
// and rows larger for an outlined record, the glyph at its top-left. The new id; -1 when the
// image, the entry or the glyph cannot be made or no id is free (the cache is unchanged then);
// 0 for a null record.
int CreateGlyphImage(FontRecord* record, uint32_t code);
// The first entry made with the record's font and style for the code: its bitmap, metrics and
// text metrics into the outs that are not null. 1 found, else 0. The bitmap stays valid while
// the caller holds TextLock and the entry is not freed.
int FindGlyphImage(FontRecord* record, uint32_t code, const uint8_t** bitmap,
                   plat::GlyphMetrics* glyphMetrics, plat::FontMetrics* textMetrics);
// Unlinks and frees the entry with this id, dropping its image reference. 1, or 0 when no entry
// but the head has the id.
int FreeGlyphImage(int glyphId);
// A new sprite showing the glyph: the cache's image when an entry of the record's font and
// style has the code (a counted reference, released with the sprite), else an image of its
// own. Its geometry stays empty (no vertices): glyph sprites are only stamped into a
// canvas, never projected. Null on failure.
Sprite* CreateGlyphSprite(FontRecord* record, uint32_t code);

// Entries in the cache, the head not counted (tests and diagnostics).
int CountGlyphCacheEntries();
