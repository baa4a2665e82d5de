/*
 * Computes integer points along lines, Bezier curves and circles, draws a reseeded random number
 * and blurs 32-bit pixels. The point routines fill arrays the caller owns; only LinePoints3D takes
 * a capacity, and it can be asked for the length first. The functions do not call each other.
 */
#include "graphics/geometry.h"

#include <cstdlib>

#include "foundation/numbers.h"
#include "platform/random.h"

int32_t LinePoints3D(int32_t (*out)[3], int32_t capacity, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                     int32_t y1, int32_t z1) {
  // 64-bit differences and error terms: the ends may lie anywhere in the 32-bit range.
  int64_t p[3] = {x0, y0, z0};
  const int64_t end[3] = {x1, y1, z1};
  int64_t step[3], d[3];
  for (int i = 0; i < 3; ++i) {
    step[i] = end[i] > p[i] ? 1 : -1;
    d[i] = std::llabs(end[i] - p[i]);
  }
  const int drive = (d[0] >= d[1] && d[0] >= d[2]) ? 0 : (d[1] >= d[2] ? 1 : 2);
  const int first = (drive + 1) % 3;
  const int second = (drive + 2) % 3;
  const int64_t length = d[drive];
  // A null out only measures: the result is the number of points a full call writes, 0 when both
  // ends coincide.
  if (!out) return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
  // Starting at minus length makes a minor axis step once half a unit has built up. From (0,0,0)
  // to (4,2,0) the points are (0,0), (1,1), (2,1), (3,2) in x and y; the end itself is not
  // written.
  int64_t error1 = -length;
  int64_t error2 = -length;
  int32_t written = 0;
  while (p[drive] != end[drive] && written < capacity) {
    for (int i = 0; i < 3; ++i) out[written][i] = static_cast<int32_t>(p[i]);
    ++written;
    p[drive] += step[drive];
    error1 += 2 * d[first];
    error2 += 2 * d[second];
    if (error1 >= 0) {
      p[first] += step[first];
      error1 -= 2 * length;
    }
    if (error2 >= 0) {
      p[second] += step[second];
      error2 -= 2 * length;
    }
  }
  return written;
}

void BezierPoints(int32_t (*out)[3], int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t x3, int32_t y3, int32_t count) {
  if (!out || count <= 0) return;
  // t stops one step short of 1: count 4 gives 0, 0.25, 0.5 and 0.75, so the last control point is
  // left out.
  const double step = 1.0 / count;
  for (int32_t i = 0; i < count; ++i) {
    const double t = i * step;
    const double s = 1 - t;
    const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    out[i][0] = TruncToInt32(x0 * a + x1 * b + x2 * c + x3 * d);
    out[i][1] = TruncToInt32(y0 * a + y1 * b + y2 * c + y3 * d);
  }
}

int32_t CirclePoints(int32_t size, int32_t (*out)[3]) {
  if (!out) return 0;
  // Size 100 gives r 49 and centre (399, 49); size 1000 gives r 399 and centre (399, 499). Size 0
  // or less makes r negative and yields no points.
  const int32_t r = size > 800 ? 399 : (size - 1) >> 1;
  if (r < 0) return 0;
  const int32_t cx = size < 800 ? r + ((800 - size) >> 1) : r;
  const int32_t cy = size > 800 ? r + ((size - 800) >> 1) : r;
  // The eight octants in drawing order. Each row maps the pass's (x, y) to a point: which of
  // them gives the horizontal offset (0 the pass's y, 1 its x) and its sign, then the same for
  // the vertical offset.
  const int32_t octants[8][4] = {
      {0, -1, 1, +1}, {1, -1, 0, +1}, {1, +1, 0, +1}, {0, +1, 1, +1},
      {0, +1, 1, -1}, {1, +1, 0, -1}, {1, -1, 0, -1}, {0, -1, 1, -1},
  };
  int32_t written = 0;
  for (const auto& o : octants) {
    // Every octant restarts the same pass, so points on the axes are written twice; out must hold
    // eight full passes.
    int32_t x = 0, y = r, p = 3 - 2 * r;
    while (y >= x) {
      const int32_t v[2] = {y, x};
      out[written][0] = cx + o[1] * v[o[0]];
      out[written][1] = cy + o[3] * v[o[2]];
      ++written;
      if (p >= 0) {
        --y;
        p -= 4 * y;
      }
      ++x;
      p += 4 * x + 2;
    }
  }
  return written;
}

int RandomSeeded(int32_t k) {
  // Equal k while TimeSeconds is unchanged gives the same seed.
  plat::SeedRandom(static_cast<uint32_t>(plat::TimeSeconds() + k));
  return plat::Random();
}

int BoxBlur32(uint32_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 4 || height <= 4) return 0;
  const int64_t stride = width;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t top = y > 0 ? y - 1 : y;
    const int32_t bottom = y < height - 1 ? y + 1 : y;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t left = x > 0 ? x - 1 : x;
      const int32_t right = x < width - 1 ? x + 1 : x;
      uint32_t sum[4] = {};
      uint32_t count = 0;
      for (int32_t ny = top; ny <= bottom; ++ny) {
        for (int32_t nx = left; nx <= right; ++nx) {
          const uint32_t p = pixels[ny * stride + nx];
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
          ++count;
        }
      }
      uint32_t result = 0;
      for (int c = 0; c < 4; ++c) result |= (sum[c] / count) << (8 * c);
      // Written in place, so later pixels average neighbours above and to the left that are
      // already blurred.
      pixels[y * stride + x] = result;
    }
  }
  return 1;
}
