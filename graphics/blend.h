// Blend modes and their routines: how a sprite's texels are composited into a 32-bit
// destination (the 800 x 600 back buffer or a render target, rows of 800 pixels, bytes B, G,
// R, A). A sprite's blendMode selects one row of three routines (opaque for alpha 255, alpha
// for 1 to 254, masked while a rule-image transition runs), installed by SelectBlendRoutines
// (graphics/graphics_services.h). Each routine walks the sprite's span table inside the
// DrawRect, the canvas clip rectangle and the destination, and writes only those pixels.
//
// Threads: a routine keeps its state in locals; the render workers run two at once on
// disjoint column strips of the same sprite while the drawing thread, holding SceneLock,
// waits. No routine allocates or takes a lock. The AlphaTable is read-only once built.
#pragma once

#include <cstdint>

#include "graphics/sprite.h"

// The rectangle a routine fills: columns left .. right - 1, rows top .. bottom (inclusive).
struct DrawRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The three routines of one blend mode, installed together into a sprite's slots.
struct BlendRoutineSet {
  SpriteBlendRoutine drawOpaque;
  SpriteBlendRoutine drawAlpha;
  SpriteMaskedBlendRoutine drawMasked;
};

// AlphaTable[a][x] = floor(a x / 256). It holds its values from the start; FillAlphaTable
// writes them again (the render workers' start-up does at every game start).
extern uint8_t AlphaTable[256][256];
void FillAlphaTable();

// The eighteen routines, grouped by mode: opaque, alpha, masked. Each returns 1.
int BlitNormal(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitNormalAlpha(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitNormalMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect);
int BlitSmooth(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitSmoothAlpha(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitSmoothMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect);
int BlitAdd(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitAddAlpha(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitAddMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect);
int BlitSub(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitSubAlpha(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitSubMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect);
int BlitOverlay(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitOverlayAlpha(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitOverlayMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect);
int BlitMul(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitMulAlpha(Sprite* sprite, MaskComponent* mask, const DrawRect* rect);
int BlitMulMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect);

// Which instructions the hot spans use: the plain per-channel loops, or 128-, 256- or 512-bit
// packed integers (SSE2, AVX2, AVX-512BW). Every level gives the same bytes. The default is
// the best the processor has; tests and the benchmark set it to compare. Not for use while
// anything draws.
enum class BlendSimd { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };
BlendSimd BestBlendSimd();
BlendSimd CurrentBlendSimd();
// Sets the level, lowered to what the processor has; returns the level now in use.
BlendSimd SetBlendSimd(BlendSimd level);
