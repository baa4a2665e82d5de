// Sprite: the engine's one drawable. A picture (a CpuImage) with the geometry that places it
// on the screen, its opacity, its blend mode with the three routines that draw it, and its
// release operation. Scene-object sprites are made, changed, drawn and released under
// SceneLock; the render workers only read one while the drawing thread waits for them.
#pragma once

#include <cstdint>

#include "graphics/clip_rect.h"
#include "graphics/sprite_geometry.h"

struct CpuImage;
struct DrawRect;
struct MaskComponent;
struct TweenSlot;
struct Sprite;

// The routines of a blend mode: opaque (alpha 255), alpha (1 to 254) and masked (a rule-image
// transition runs). Each fills the rectangle it is given and returns 1.
using SpriteBlendRoutine = int (*)(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
using SpriteMaskedBlendRoutine = int (*)(Sprite* sprite, MaskComponent* mask, TweenSlot* transition,
                                         const DrawRect* rect);
// Called with the address of the holder's pointer; clears it. 0 for a null pointer, else 1.
using SpriteReleaseOperation = int (*)(Sprite** holder);

struct Sprite {
  void* owner = nullptr;       // scene object, wait-icon holder, backlog ...; set by the owner
  int32_t ownsImage = 1;       // 1: the release destroys image
  uint32_t blendMode = 0;      // the blend mode word; always changed through SelectBlendRoutines
  int32_t x = 0;               // screen position handed to TransformSprite by the owner
  int32_t y = 0;
  uint32_t* destPixels = nullptr;  // destination of the current draw, rows of 800 pixels
  uint8_t alpha = 255;         // 0 draws nothing, 255 drawOpaque, else drawAlpha
  ClipRect* canvasRect = nullptr;  // the canvas rectangle (3-byte units); not read by drawing
  ClipRect* clipRect = nullptr;    // the canvas's clip rectangle
  SpriteGeometry* geometry = nullptr;  // may be null: glyph sprites lose theirs at once
  CpuImage* image = nullptr;
  CpuImage* renderTarget = nullptr;    // null: the screen's back buffer
  SpriteBlendRoutine drawOpaque = nullptr;
  SpriteBlendRoutine drawAlpha = nullptr;
  SpriteMaskedBlendRoutine drawMasked = nullptr;
  SpriteReleaseOperation release = nullptr;  // ReleaseSprite
};

// A sprite with a zeroed geometry, no image, owning the image a maker puts in, at (0, 0),
// alpha 255, normal blend mode; or null.
Sprite* AllocSprite();
// The makers: the new sprite with its geometry set to the image, or null (with whatever was
// made already released). A loaded image is destroyed with the sprite; for a preloaded image
// that drops only this sprite's reference, so the image lives on while the cache holds it.
Sprite* CreateSpriteFromFile(const char* imageName);
// Owns a new width x height image (width rounded up to a multiple of 4) of colour and alpha.
Sprite* CreateBlankSprite(int32_t width, int32_t height, uint32_t colour, uint8_t alpha);
// Shows an image it does not own; null for a null image.
Sprite* CreateSpriteForImage(CpuImage* image);
// A piece of image: a width x height quad whose four vertices take the texture corners
// (u, v, ignored) in vertex order. Does not own the image; null for a null image.
Sprite* CreateSpriteQuad(CpuImage* image, const int32_t corners[4][3], int32_t width, int32_t height);
// A right-angled triangle piece of a width x height box; the corner with the right angle
// follows the texture corners. Does not own the image; null for a null image.
Sprite* CreateSpriteTriangle(CpuImage* image, const int32_t corners[3][3], int32_t width, int32_t height);
// Destroys an owned image, frees the geometry and the record and clears *holder. 0 when
// holder or *holder is null, else 1. The render target is never released here.
int ReleaseSprite(Sprite** holder);
// Frees the geometry of a sprite that needs none (a glyph sprite keeps only its image).
void FreeSpriteGeometry(Sprite* sprite);

// Whether there is anything to draw or invalidate: a sprite with a geometry that was
// projected (a glyph sprite has neither a geometry nor vertices) and an image. Drawing and
// invalidation skip a sprite for which this is false.
inline bool SpriteHasPicture(const Sprite* sprite) {
  return sprite && sprite->geometry && sprite->geometry->vertexCount > 0 && sprite->image;
}
