// Small geometry routines shared by the effects, the animations and the script language:
// integer point lists along a 3D line, a cubic Bezier curve and a circle, the seeded random
// number, the 16.16 multiply and an in-place 3 x 3 blur. Pure apart from RandomSeeded, which
// uses the calling thread's generator; any thread.
#pragma once

#include <cstdint>

constexpr int kLinePointCapacity = 16000;      // the table the path code fills
constexpr int32_t kLinePointUnused = -32768;   // what the path code fills the table with first

// The 3D digital line from the start up to, not including, the end: as many points as the
// largest of the three differences. Writes at most capacity triples into out and returns the
// number written; with a null out writes nothing and returns the number of points (at most
// INT32_MAX).
int32_t LinePoints3D(int32_t (*out)[3], int32_t capacity, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                     int32_t y1, int32_t z1);
// count points of the cubic Bezier curve for t = 0, 1/count, ..., up to, not including, 1,
// into x and y of each triple of out (the third member untouched). count <= 0 writes nothing.
void BezierPoints(int32_t (*out)[3], int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t x3, int32_t y3, int32_t count);
// The most points CirclePoints writes (radius 399).
constexpr int kCirclePointCapacity = 8 * 283;
// The circle fitted to a size x size box centred in an 800-pixel-wide area, touching its top
// (radius 399 at most): eight midpoint passes, one per octant, into x and y of out. Returns
// the number of points written (0 for a size of 0 or less); out holds kCirclePointCapacity.
int32_t CirclePoints(int32_t size, int32_t (*out)[3]);
// Seeds the thread's generator with the time in seconds plus k and returns its next number,
// 0 to 32767.
int RandomSeeded(int32_t k);
// a times b in 16.16 fixed point: the 64-bit product shifted right by 16, low 32 bits.
inline int32_t FixedMul16(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
// A 3 x 3 box blur of 32-bit pixels in place, rows top-down and pixels left to right, each
// channel averaged over the neighbours inside the picture (those above and to the left
// already blurred). 1, or 0 for null pixels or a width or height of 4 or less.
int BoxBlur32(uint32_t* pixels, int32_t width, int32_t height);
