#include "graphics/sprite_transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics/camera.h"
#include "graphics/matrix.h"

namespace {

constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kInt32Max = INT32_MAX;

// A row of the polygon while it is rasterised: 32-bit columns, so nothing wraps before the
// row is cut to the 16-bit span record.
struct WideEdge {
  int32_t left;
  int32_t right;
  int32_t uLeft, vLeft, uRight, vRight;
};

constexpr WideEdge kEmptyWide = {INT32_MAX, INT32_MIN, 0, 0, 0, 0};

struct ScreenPoint {
  int32_t x, y, u, v;
};

int32_t SaturateToInt32(int64_t v) {
  return static_cast<int32_t>(v < kInt32Min ? kInt32Min : (v > kInt32Max ? kInt32Max : v));
}

int16_t SaturateToInt16(int32_t v) {
  return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}

// Rounds toward zero; false when v is not finite or does not fit in 32 bits.
bool TruncInRange(double v, int64_t* out) {
  if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

void TakeLeft(WideEdge& e, int32_t x, int32_t u, int32_t v) {
  if (x < e.left) {
    e.left = x;
    e.uLeft = u;
    e.vLeft = v;
  }
}

void TakeRight(WideEdge& e, int32_t x, int32_t u, int32_t v) {
  if (x > e.right) {
    e.right = x;
    e.uRight = u;
    e.vRight = v;
  }
}

// Widens the rows of one polygon edge into the table. The last row of a slanted edge is left
// to the edge that starts there. Steps are 16.16 in 64 bits, and the row loop only visits
// rows 0 .. rows - 1, starting where the edge enters them.
void ScanPolygonEdge(WideEdge* edges, int rows, ScreenPoint a, ScreenPoint b) {
  if ((a.y < 0 && b.y < 0) || (a.y >= rows && b.y >= rows)) return;
  if (a.y == b.y) {
    const int32_t ua = static_cast<int32_t>(static_cast<uint32_t>(a.u) << 16);
    const int32_t va = static_cast<int32_t>(static_cast<uint32_t>(a.v) << 16);
    const int32_t ub = static_cast<int32_t>(static_cast<uint32_t>(b.u) << 16);
    const int32_t vb = static_cast<int32_t>(static_cast<uint32_t>(b.v) << 16);
    WideEdge& e = edges[a.y];
    TakeLeft(e, a.x, ua, va);
    TakeRight(e, a.x, ua, va);
    TakeLeft(e, b.x, ub, vb);
    TakeRight(e, b.x, ub, vb);
    return;
  }
  if (a.y > b.y) std::swap(a, b);
  const int64_t dy = static_cast<int64_t>(b.y) - a.y;
  const int64_t xStep = ((static_cast<int64_t>(b.x) - a.x) * 65536) / dy;
  const int64_t uStep = ((static_cast<int64_t>(b.u) - a.u) * 65536) / dy;
  const int64_t dv = static_cast<int64_t>(b.v) - a.v;
  // An unturned edge whose screen and texel heights differ by at most one steps exactly one
  // texel row per screen row.
  const int64_t vStep = (uStep == 0 && std::llabs(dy - dv) <= 1) ? 0x10000 : (dv * 65536) / dy;
  const int64_t first = a.y < 0 ? 0 : a.y;
  const int64_t end = b.y < rows ? b.y : rows;
  const int64_t skipped = first - a.y;
  int64_t x = static_cast<int64_t>(a.x) * 65536 + skipped * xStep;
  int64_t u = static_cast<int64_t>(a.u) * 65536 + skipped * uStep;
  int64_t v = static_cast<int64_t>(a.v) * 65536 + skipped * vStep;
  for (int64_t y = first; y < end; ++y) {
    const int32_t column = static_cast<int32_t>(x >> 16);
    WideEdge& e = edges[y];
    TakeLeft(e, column, static_cast<int32_t>(u), static_cast<int32_t>(v));
    TakeRight(e, column, static_cast<int32_t>(u), static_cast<int32_t>(v));
    x += xStep;
    u += uStep;
    v += vStep;
  }
}

void EmptySpanArrays(SpriteGeometry* g) {
  std::memset(g->spanWidth, 0, sizeof g->spanWidth);
  std::memset(g->spanU, 0, sizeof g->spanU);
  std::memset(g->spanV, 0, sizeof g->spanV);
  std::memset(g->spanDU, 0, sizeof g->spanDU);
  std::memset(g->spanDV, 0, sizeof g->spanDV);
}

// Nothing of the geometry is drawn: every row empty, the screen points out of sight.
void MarkNotDrawn(SpriteGeometry* g) {
  ClearSpanEdges(g->edges, kSpanRows);
  EmptySpanArrays(g);
  for (int i = 0; i < 4; ++i) g->screenX[i] = g->screenY[i] = INT16_MIN;
}

// Writes one widened row into the span record and the per-row arrays. A row reaching beyond
// the 16-bit columns is cut there, its start coordinates advanced to the cut, so every pixel
// that can be on a destination keeps its texel.
void StoreRow(SpriteGeometry* g, int row, const WideEdge& e) {
  SpanEdge& out = g->edges[row];
  g->spanWidth[row] = g->spanU[row] = g->spanV[row] = g->spanDU[row] = g->spanDV[row] = 0;
  if (e.left == kEmptyWide.left && e.right == kEmptyWide.right) {
    out = SpanEdge{};
    return;
  }
  int64_t left = e.left;
  int64_t right = e.right;
  int64_t u = e.uLeft;
  int64_t v = e.vLeft;
  int32_t du = 0, dv = 0;
  if (right > left) {
    const int64_t w = right - left;
    const int64_t uSpan = static_cast<int64_t>(e.uRight) - e.uLeft;
    du = SaturateToInt32(uSpan / w);
    dv = SaturateToInt32((static_cast<int64_t>(e.vRight) - e.vLeft) / w);
    // One texel per pixel when the row and its texels are the picture's width (or one less).
    const int64_t width = g->width;
    const int64_t texels = uSpan >> 16;
    if (du != 0x10000 && (w == width || w == width - 1) && (texels == width || texels == width - 1)) du = 0x10000;
  }
  if (left < INT16_MIN) {
    const int64_t cut = INT16_MIN - left;
    u += cut * du;
    v += cut * dv;
    left = INT16_MIN;
  }
  if (left > INT16_MAX) left = INT16_MAX;
  if (right > INT16_MAX) right = INT16_MAX;
  if (right < INT16_MIN) right = INT16_MIN;
  out.left = static_cast<int16_t>(left);
  out.right = static_cast<int16_t>(right);
  // Kept modulo 2^32, as the span walk keeps its coordinates.
  out.uLeft = static_cast<int32_t>(static_cast<uint32_t>(u));
  out.vLeft = static_cast<int32_t>(static_cast<uint32_t>(v));
  out.uRight = e.uRight;
  out.vRight = e.vRight;
  if (right > left) {
    g->spanWidth[row] = static_cast<int32_t>(right - left);
    g->spanU[row] = out.uLeft;
    g->spanV[row] = out.vLeft;
    g->spanDU[row] = du;
    g->spanDV[row] = dv;
  }
}

void BuildSpans(SpriteGeometry* g, int rows, const int32_t* sx, const int32_t* sy) {
  if (rows < 0) rows = 0;
  if (rows > kSpanRows) rows = kSpanRows;
  ClearSpanEdges(g->edges, rows);
  const int count = g->vertexCount < 0 ? 0 : (g->vertexCount > 4 ? 4 : g->vertexCount);
  // The texture has height but the polygon lies on one row: nothing of it is drawn. The
  // emptied rows lose their spans too, so no reader finds a width on an empty row.
  const bool hasHeight = count == 3 ? !(g->texV[0] == g->texV[1] && g->texV[1] == g->texV[2])
                                    : g->texV[3] != g->texV[0];
  bool oneRow = count > 0;
  for (int i = 1; i < count; ++i) oneRow = oneRow && sy[i] == sy[0];
  if (count > 0 && hasHeight && oneRow) {
    for (int r = 0; r < rows; ++r) g->spanWidth[r] = g->spanU[r] = g->spanV[r] = g->spanDU[r] = g->spanDV[r] = 0;
    return;
  }

  WideEdge wide[kSpanRows];
  for (int r = 0; r < kSpanRows; ++r) {
    if (r < rows) {
      wide[r] = kEmptyWide;
      continue;
    }
    // Rows beyond the destination keep what they had.
    const SpanEdge& e = g->edges[r];
    const bool empty = e.left == kSpanEmptyLeft && e.right == kSpanEmptyRight;
    wide[r] = empty ? kEmptyWide : WideEdge{e.left, e.right, e.uLeft, e.vLeft, e.uRight, e.vRight};
  }
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    ScanPolygonEdge(wide, rows, {sx[i], sy[i], g->texU[i], g->texV[i]}, {sx[j], sy[j], g->texU[j], g->texV[j]});
  }
  for (int r = 0; r < kSpanRows; ++r) StoreRow(g, r, wide[r]);
}

// A word names a placement when it begins with the placement's letters.
bool WordIs(const char* word, const char* name) { return std::strncmp(word, name, std::strlen(name)) == 0; }

}  // namespace

void ClearSpanEdges(SpanEdge* edges, int count) {
  if (!edges) return;
  for (int i = 0; i < count; ++i) edges[i] = SpanEdge{};
}

void BuildSpanTable(SpriteGeometry* g, int rows) {
  if (!g) return;
  int32_t sx[4], sy[4];
  for (int i = 0; i < 4; ++i) {
    sx[i] = g->screenX[i];
    sy[i] = g->screenY[i];
  }
  BuildSpans(g, rows, sx, sy);
}

void TransformSprite(SpriteGeometry* g, const Camera* camera, int rows, int32_t x, int32_t y) {
  if (!g) return;
  g->position[0] = x;
  g->position[1] = y;
  Matrix4 m = MatrixIdentity4();
  for (int i = 0; i < 3; ++i) m.m[i][i] = g->scale[i] / 1000.0;
  double angles[3];
  for (int i = 0; i < 3; ++i) angles[i] = static_cast<double>(g->angle[i]) - (camera ? camera->angle[i] : 0);
  const Matrix4 rotation = MatrixRotationXYZ(angles[0], angles[1], angles[2]);
  MatrixMultiply4(&m, &rotation, &m);
  Matrix4 place = MatrixIdentity4();
  if (camera) {
    place.m[3][0] = (static_cast<double>(x) - camera->x) + g->pivot[0];
    place.m[3][1] = (static_cast<double>(camera->y) - y) - g->pivot[1];
    place.m[3][2] = 1000 - g->position[2];
  } else {
    place.m[3][2] = 1000;
  }
  MatrixMultiply4(&m, &place, &m);

  const int count = g->vertexCount < 0 ? 0 : (g->vertexCount > 4 ? 4 : g->vertexCount);
  int32_t sx[4] = {}, sy[4] = {};
  int64_t offsetX = 0, offsetY = 0;
  if (!camera && (!TruncInRange(x + g->pivot[0], &offsetX) || !TruncInRange(y + g->pivot[1], &offsetY))) {
    MarkNotDrawn(g);
    return;
  }
  const double focal = camera ? camera->z : 1000;
  for (int i = 0; i < count; ++i) {
    const double* p = g->model[i];
    const double px = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
    const double py = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
    const double pz = p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2];
    int64_t ix = 0, iy = 0;
    bool ok = pz > 0;  // at or behind the eye there is no picture
    if (ok && camera) {
      const double ratio = focal / pz;
      ok = TruncInRange(px * focal / pz - (ratio - 1) * 400, &ix) &&
           TruncInRange(-(py * focal / pz) - (ratio - 1) * 300, &iy);
    } else if (ok) {
      ok = TruncInRange(1000 * px / pz, &ix) && TruncInRange(-1000 * py / pz, &iy);
      ix += offsetX;
      iy += offsetY;
      ok = ok && ix >= kInt32Min && ix <= kInt32Max && iy >= kInt32Min && iy <= kInt32Max;
    }
    if (!ok) {
      MarkNotDrawn(g);
      return;
    }
    sx[i] = static_cast<int32_t>(ix);
    sy[i] = static_cast<int32_t>(iy);
    g->screenX[i] = SaturateToInt16(sx[i]);
    g->screenY[i] = SaturateToInt16(sy[i]);
  }
  BuildSpans(g, rows, sx, sy);
}

int SetSpriteVertex(SpriteGeometry* g, const char* horizontal, const char* vertical, int32_t w, int32_t h) {
  if (!g || !horizontal || !vertical) return 0;
  if (std::strlen(horizontal) >= 16 || std::strlen(vertical) >= 16) return 0;
  g->width = w;
  g->height = h;
  // Each axis: the pivot, then the model coordinate of the first and of the second pair of
  // vertices (x: vertices 0 and 3, then 1 and 2; y: vertices 0 and 1, then 2 and 3).
  auto setX = [g](double pivot, double near, double far) {
    g->pivot[0] = pivot;
    g->model[0][0] = g->model[3][0] = near;
    g->model[1][0] = g->model[2][0] = far;
  };
  auto setY = [g](double pivot, double near, double far) {
    g->pivot[1] = pivot;
    g->model[0][1] = g->model[1][1] = near;
    g->model[2][1] = g->model[3][1] = far;
  };
  const double wd = w, hd = h, halfW = w >> 1, halfH = h >> 1;
  if (WordIs(horizontal, "left")) {
    setX(0, 0, wd);
  } else if (WordIs(horizontal, "right")) {
    setX(wd, -wd, 0);
  } else if (WordIs(horizontal, "center")) {
    setX(halfW, -halfW, halfW);
  } else {
    const long n = std::strtol(horizontal, nullptr, 10);
    if (n >= 0 && n <= w) setX(static_cast<double>(n), -static_cast<double>(n), wd - static_cast<double>(n));
  }
  if (WordIs(vertical, "top")) {
    setY(0, 0, -hd);
  } else if (WordIs(vertical, "bottom")) {
    setY(hd, hd, 0);
  } else if (WordIs(vertical, "middle")) {
    setY(halfH, halfH, -halfH);
  } else {
    const long n = std::strtol(vertical, nullptr, 10);
    if (n >= 0 && n <= h) setY(static_cast<double>(n), static_cast<double>(n), static_cast<double>(n) - hd);
  }
  return 1;
}
