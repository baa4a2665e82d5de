// The packed forms of the hot blend spans, shared by the blend routines (blend_routines.cpp)
// and their packed kernels (blend_simd.cpp). A span is one destination row piece with the
// texels it takes, one per pixel, starting at the row's first drawn pixel, so the pixel
// pairs are (0, 1), (2, 3) ... of the span.
#pragma once

#include <cstdint>

enum class BlendOp : uint8_t { Normal, Add, Sub, Mul, Overlay };

// Where the weight k of a pixel's channels comes from.
enum class SpanWeight : uint8_t {
  SourceAlpha,             // k = sa
  SourceAlphaTimesSprite,  // k = floor(sa A / 256)
  SpriteAlpha,             // k = A
  Full,                    // no weight: the mode's full result
};

// The packed spans of an unmasked row: 4 pixels a step with 128-bit integers, 8 with 256-bit
// ones (AVX2), 16 with 512-bit ones (AVX-512BW); the two wider forms need a processor that has
// them. pairFull: a pair whose two sa are 255 takes the full result. Each returns how many
// leading pixels it drew, a multiple of its step; the caller draws the rest with the plain
// loop, which keeps the pairs where they were.
int BlendSpanSse2(BlendOp op, SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels, int count,
                  uint32_t alpha);
int BlendSpanAvx2(BlendOp op, SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels, int count,
                  uint32_t alpha);
int BlendSpanAvx512(BlendOp op, SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels, int count,
                    uint32_t alpha);
