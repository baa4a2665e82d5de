/*
 * Checks the way from a SpriteGeometry to its span table: model corners are scaled, turned and
 * projected to screen points, and these become one run of columns per row with a 16.16 texel start
 * and step. The tests set fields of a geometry, call TransformSprite and compare points and rows
 * with values worked out by hand or by a second calculation. Frame walks a finished table over a
 * picture, so that wrong texels show up as pixels. The table holds the result of the last call, so
 * a changed field counts only after another TransformSprite.
 */
#include "graphics/sprite_transform.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/cpu_image.h"
#include "graphics/camera.h"
#include "graphics/matrix.h"
#include "graphics/sprite.h"
#include "tests/support/image_fixtures.h"

namespace {

// A 100 x 50 picture: a colour gradient with a white 10 x 10 block at the top-left texel and
// a black frame, so position, turn and mirror show in the frames.
CpuImage* TestPicture(int32_t w = 100, int32_t h = 50) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Red grows with x and green with y, so neighbouring areas can be told apart: at width 100,
      // column 50 has red 50 * 255 / 100 = 127. Blue stays at 0x60.
      uint32_t c = 0xFF000000u | (static_cast<uint32_t>(x * 255 / w) << 16) | (static_cast<uint32_t>(y * 255 / h) << 8) | 0x60;
      if (x < 10 && y < 10) c = 0xFFFFFFFFu;
      // The frame is drawn after the white block and wins over it, so texel (0, 0) is black and
      // the white starts at (1, 1).
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c = 0xFF000000u;
      px[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return MakeTestImage(w, h, px);
}

// An 800 x 600 screen in memory. Neither its grey ground nor the magenta used for overshoot is a
// colour of TestPicture, whose texels are white, black or have a blue of 0x60, so both can be
// recognised in the result.
struct Frame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 600, 0xFF404040u);

  // Draws the span table the way the blend routines walk it (nearest texel, no clip beyond
  // the screen); texels outside the picture are drawn magenta so overshoot shows.
  void Draw(const SpriteGeometry& g, const CpuImage* image) {
    for (int r = 0; r < kSpanRows; ++r) {
      const SpanEdge& e = g.edges[r];
      if (e.left >= 800 || e.right < 0 || g.spanWidth[r] == 0) continue;
      // Unsigned, so that stepping past 32 bits wraps as defined instead of being a signed
      // overflow.
      uint32_t u = static_cast<uint32_t>(g.spanU[r]);
      uint32_t v = static_cast<uint32_t>(g.spanV[r]);
      const uint32_t du = static_cast<uint32_t>(g.spanDU[r]);
      const uint32_t dv = static_cast<uint32_t>(g.spanDV[r]);
      int32_t x = e.left;
      // A row starting left of the screen skips its hidden columns and moves the texel start along
      // with them. With left -40 and a step of 32440, u begins at 1297600, which is texel 19. The
      // product is taken in 64 bits and then cut to 32, matching the wrapping steps.
      if (x < 0) {
        u += static_cast<uint32_t>(static_cast<int64_t>(-x) * g.spanDU[r]);
        v += static_cast<uint32_t>(static_cast<int64_t>(-x) * g.spanDV[r]);
        x = 0;
      }
      // The right edge is exclusive, so a row with right 800 still fills the last column, 799.
      const int32_t end = e.right < 800 ? e.right : 800;
      for (; x < end; ++x, u += du, v += dv) {
        // The whole texel is the upper half of the 16.16 value, read with its sign: a coordinate
        // just below 0 becomes -1 and is seen as outside, not as texel 65535.
        const int32_t tu = static_cast<int16_t>((u >> 16) & 0xFFFF);
        const int32_t tv = static_cast<int16_t>((v >> 16) & 0xFFFF);
        const bool inside = tu >= 0 && tv >= 0 && tu < image->width && tv < image->height;
        pixels[static_cast<size_t>(r) * 800 + x] = inside ? PixelOf(image, tu, tv) : 0xFFFF00FFu;
      }
    }
  }

  // Written only when TVS_FRAME_DIR names a folder, for looking at.
  void Save(const char* name) const {
    const char* dir = std::getenv("TVS_FRAME_DIR");
    if (!dir) return;
    PngSpec spec;
    spec.width = 800;
    spec.height = 600;
    spec.colourType = PNG_COLOR_TYPE_RGB;
    // The samples are red, green and blue in turn; alpha is dropped to match the RGB colour type.
    for (uint32_t p : pixels) spec.samples.insert(spec.samples.end(), {uint16_t((p >> 16) & 255), uint16_t((p >> 8) & 255), uint16_t(p & 255)});
    const Bytes png = MakePng(spec);
    // Binary mode keeps the PNG bytes from being changed by newline translation. A folder that
    // cannot be written to gives no file and no test failure.
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
};

// A default quad of its own for each use, so that no angle, scale or pivot carries over between
// sprites. The default size matches TestPicture.
struct Placed {
  SpriteGeometry g;
  explicit Placed(int32_t w = 100, int32_t h = 50) { InitSpriteGeometry(&g, w, h); }
};

// Checks rows from .. to - 1 and stops at the first one that is not empty, so that a wrong table
// gives one message and not hundreds.
void ExpectRowsEmpty(const SpriteGeometry& g, int from, int to, const char* label) {
  for (int r = from; r < to; ++r) {
    EXPECT_EQ(g.spanWidth[r], 0) << label << " row " << r;
    if (g.spanWidth[r] != 0) return;
  }
}

// True only for a fully cleared result: zero widths, the empty marks in both edges of each row,
// and four screen points at INT16_MIN. This is stricter than ExpectRowsEmpty, which looks at
// widths alone.
bool NothingDrawn(const SpriteGeometry& g) {
  for (int r = 0; r < kSpanRows; ++r) {
    if (g.spanWidth[r] != 0 || g.edges[r].left != kSpanEmptyLeft || g.edges[r].right != kSpanEmptyRight) return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (g.screenX[i] != INT16_MIN || g.screenY[i] != INT16_MIN) return false;
  }
  return true;
}

TEST(SpriteTransform, UnscaledSpriteCopiesTexelsOneToOne) {
  Placed s;
  TransformSprite(&s.g, nullptr, 600, 10, 20);
  // The right edge is exclusive and the bottom row inclusive: 10 + 100 = 110, but 20 + 49 = 69,
  // since the model's bottom is 1 - 25 = -24.
  const int16_t x[4] = {10, 110, 110, 10}, y[4] = {20, 20, 69, 69};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.g.screenX[i], x[i]) << i;
    EXPECT_EQ(s.g.screenY[i], y[i]) << i;
  }
  EXPECT_EQ(s.g.position[0], 10);
  EXPECT_EQ(s.g.position[1], 20);
  for (int r = 20; r <= 69; ++r) {
    EXPECT_EQ(s.g.edges[r].left, 10) << r;
    EXPECT_EQ(s.g.edges[r].right, 110) << r;
    EXPECT_EQ(s.g.spanWidth[r], 100) << r;
    EXPECT_EQ(s.g.spanU[r], 0) << r;
    EXPECT_EQ(s.g.spanV[r], (r - 20) << 16) << r;
    // A step of exactly one texel. Dividing the corner distance of 99 texels by 100 columns would
    // give 64880 and repeat a texel somewhere in the row.
    EXPECT_EQ(s.g.spanDU[r], 0x10000) << r;
    EXPECT_EQ(s.g.spanDV[r], 0) << r;
  }
  ExpectRowsEmpty(s.g, 0, 20, "above");
  ExpectRowsEmpty(s.g, 70, 600, "below");
  EXPECT_EQ(s.g.edges[19].left, kSpanEmptyLeft);
  EXPECT_EQ(s.g.edges[70].right, kSpanEmptyRight);

  CpuImage* picture = TestPicture();
  Frame f;
  f.Draw(s.g, picture);
  for (int y2 = 0; y2 < 50; ++y2) {
    for (int x2 = 0; x2 < 100; ++x2) ASSERT_EQ(f.pixels[(20 + y2) * 800 + 10 + x2], PixelOf(picture, x2, y2)) << x2 << "," << y2;
  }
  f.Save("unscaled.png");
  DestroyImage(&picture);
}

TEST(SpriteTransform, ScaledSpriteStretchesAboutItsCentre) {
  Placed s;
  // Scale counts in thousandths, so this is twice the width. The centre stays at column 10 + 50 =
  // 60, which puts the left edge at 60 - 100 = -40; the table keeps that negative column, and
  // clipping is left to whoever walks the rows.
  s.g.scale[0] = 2000;
  TransformSprite(&s.g, nullptr, 600, 10, 20);
  for (int r = 20; r <= 69; ++r) {
    EXPECT_EQ(s.g.edges[r].left, -40) << r;
    EXPECT_EQ(s.g.spanWidth[r], 200) << r;
    EXPECT_EQ(s.g.spanDU[r], (99 << 16) / 200) << r;  // 32440: no one-to-one copy
  }
  EXPECT_EQ(s.g.spanDU[20], 32440);
}

// Rows are cut to the destination, columns are not: the sprite at x -30 keeps its left edge there.
// A sprite 50 rows high at y -40 ends on row -40 + 49 = 9.
TEST(SpriteTransform, RowsOutsideTheDestinationStayEmpty) {
  struct Case {
    const char* name;
    int rows;
    int32_t x, y;
    int firstRow, lastRow;  // drawn rows, inclusive; firstRow > lastRow: none
    int16_t left;
  } cases[] = {
      {"wholly above row 0", 600, 10, -100, 1, 0, 0},
      {"wholly below the last row", 600, 10, 600, 1, 0, 0},
      {"cut at the bottom", 600, -30, 580, 580, 599, -30},
      {"cut at the top", 600, 700, -40, 0, 9, 700},
      {"a 30-row destination", 30, 5, 20, 20, 29, 5},
  };
  for (const Case& c : cases) {
    Placed s;
    TransformSprite(&s.g, nullptr, c.rows, c.x, c.y);
    for (int r = 0; r < kSpanRows; ++r) {
      const bool drawn = r >= c.firstRow && r <= c.lastRow;
      EXPECT_EQ(s.g.spanWidth[r], drawn ? 100 : 0) << c.name << " row " << r;
      if (drawn) {
        EXPECT_EQ(s.g.edges[r].left, c.left) << c.name << " row " << r;
        // Cutting at the top must move the texel start too: with y -40, row 0 begins at texel row
        // 40.
        EXPECT_EQ(s.g.spanV[r], (r - c.y) << 16) << c.name << " row " << r;
      }
      // Stops at the first wrong row to keep the output short.
      if (s.g.spanWidth[r] != (drawn ? 100 : 0)) break;
    }
  }
}

// Rx(a), Ry(b) and Rz(c) for row vectors, built on their own.
Matrix4 Elementary(int axis, double degrees) {
  const double t = degrees * 3.141592653589793 / 180, s = std::sin(t), c = std::cos(t);
  Matrix4 m = MatrixIdentity4();
  // The two axes that the turn mixes; for axis 2 they are 0 and 1. A quarter turn about z takes
  // the row vector (1, 0) to (0, -1), which is clockwise on the screen because y points up in the
  // model.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m.m[i][i] = c;
  m.m[j][j] = c;
  // Rx: [c -s] in rows y, z; Ry: sb in row x column z; Rz: -sc in row x column y.
  if (axis == 1) {
    m.m[2][0] = -s;
    m.m[0][2] = s;
  } else {
    m.m[i][j] = -s;
    m.m[j][i] = s;
  }
  return m;
}

TEST(SpriteTransform, RotationsFollowTheMatrices) {
  const double angles[][3] = {{0, 0, 90}, {30, 0, 0}, {0, 45, 0}, {10, 20, 30}, {-75, 160, 5}, {360, -90, 270}};
  for (const auto& a : angles) {
    Matrix4 expected = Elementary(0, a[0]);
    Matrix4 ry = Elementary(1, a[1]), rz = Elementary(2, a[2]);
    // The product is written over one of its own factors, so MatrixMultiply4 has to cope with an
    // output that is also an input.
    MatrixMultiply4(&expected, &ry, &expected);
    MatrixMultiply4(&expected, &rz, &expected);
    const Matrix4 got = MatrixRotationXYZ(a[0], a[1], a[2]);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], expected.m[i][j], 1e-12) << a[0] << " " << a[1] << " " << a[2];
    }
    // The projected corners of a sprite turned by those angles.
    Placed s;
    // The geometry holds whole degrees; the angles in the table above are whole numbers, so the
    // cast loses nothing.
    for (int k = 0; k < 3; ++k) s.g.angle[k] = static_cast<int32_t>(a[k]);
    TransformSprite(&s.g, nullptr, 600, 300, 200);
    for (int v = 0; v < 4; ++v) {
      const double* p = s.g.model[v];
      double q[3];
      for (int k = 0; k < 3; ++k) q[k] = p[0] * expected.m[0][k] + p[1] * expected.m[1][k] + p[2] * expected.m[2][k];
      // 1000 is the default position[2]. It also scales the projection, so a point at model depth
      // 0 keeps its size.
      const double z = q[2] + 1000;
      // The offset is the sprite's centre, 300 + 50 and 200 + 25, and is added after the
      // truncation. The order matters left of the centre: -0.5 becomes 0 and then 350, whereas
      // truncating the sum 349.5 would give 349.
      EXPECT_EQ(s.g.screenX[v], std::trunc(1000 * q[0] / z) + 350) << "vertex " << v;
      EXPECT_EQ(s.g.screenY[v], std::trunc(-1000 * q[1] / z) + 225) << "vertex " << v;
    }
  }
}

TEST(SpriteTransform, QuarterTurnsAboutEachAxis) {
  // About Z, clockwise: the right edge (vertex 0 to vertex 1) points down the screen.
  Placed z;
  z.g.angle[2] = 90;
  TransformSprite(&z.g, nullptr, 600, 10, 20);
  EXPECT_NEAR(z.g.screenX[0], z.g.screenX[1], 1);  // the cosine of 90 degrees is not quite 0
  // The sprite's 100 columns of width have become 100 rows of height.
  EXPECT_EQ(z.g.screenY[1] - z.g.screenY[0], 100);
  // About X the polygon lies on one row, about Y every span is 0 wide: nothing is drawn.
  Placed x;
  x.g.angle[0] = 90;
  TransformSprite(&x.g, nullptr, 600, 10, 20);
  EXPECT_EQ(x.g.screenY[0], x.g.screenY[3]);
  ExpectRowsEmpty(x.g, 0, 600, "about X");
  Placed y;
  y.g.angle[1] = 90;
  TransformSprite(&y.g, nullptr, 600, 10, 20);
  ExpectRowsEmpty(y.g, 0, 600, "about Y");
}

TEST(SpriteTransform, FlatTriangleDrawsNothing) {
  // Only the triangle's three points count: the unused fourth point does not keep a flat
  // triangle alive.
  CpuImage* picture = TestPicture(16, 10);
  const int32_t corners[3][3] = {{0, 0, 0}, {15, 0, 0}, {0, 9, 0}};
  Sprite* t = CreateSpriteTriangle(picture, corners, 16, 10);
  ASSERT_NE(t, nullptr);
  // A row well away from the 105 on which the turned triangle lies. If the fourth point were
  // counted, the shape would seem to reach from row 105 to row 123.
  t->geometry->screenY[3] = 123;
  t->geometry->angle[0] = 90;
  TransformSprite(t->geometry, nullptr, 600, 100, 100);
  EXPECT_EQ(t->geometry->screenY[0], t->geometry->screenY[2]);
  ExpectRowsEmpty(*t->geometry, 0, 600, "flat triangle");
  ReleaseSprite(&t);
  DestroyImage(&picture);
}

TEST(SpriteTransform, TrianglePieceFillsHalfItsBox) {
  CpuImage* picture = TestPicture(16, 10);
  const int32_t corners[3][3] = {{0, 0, 0}, {15, 0, 0}, {0, 9, 0}};
  Sprite* t = CreateSpriteTriangle(picture, corners, 16, 10);
  ASSERT_NE(t, nullptr);
  TransformSprite(t->geometry, nullptr, 600, 100, 100);
  const SpriteGeometry& g = *t->geometry;
  struct Row {
    int row;
    int16_t left;
    int32_t width;
  } rows[] = {{99, kSpanEmptyLeft, 0}, {100, 100, 16}, {101, 100, 14}, {105, 100, 8}, {109, 100, 1}, {110, kSpanEmptyLeft, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(g.edges[r.row].left, r.left) << r.row;
    EXPECT_EQ(g.spanWidth[r.row], r.width) << r.row;
  }
  // The corner V values 0 and 9 spread over 10 rows would give 4.5 here.
  EXPECT_EQ(g.spanV[105], 5 << 16);  // the left edge steps one texel row per row
  ReleaseSprite(&t);
  DestroyImage(&picture);
}

TEST(SpriteTransform, SpriteFarWiderThanTheScreenKeepsItsTexels) {
  // 2000 times wide: the polygon reaches 100,000 columns either side, beyond 16 bits. The row
  // is cut to the 16-bit columns with its start advanced, so column 0 shows the texel the
  // whole row puts there.
  Placed s;
  s.g.scale[0] = 2000000;
  TransformSprite(&s.g, nullptr, 600, 10, 20);
  // The centre is at column 60 and half the stretched width is 50 * 2000 = 100,000, so the left
  // edge would be column -99940.
  const int64_t trueLeft = 60 - 100000;
  // 6488064 / 200000, cut to 32.
  const int32_t du = static_cast<int32_t>((int64_t{99} << 16) / 200000);
  EXPECT_EQ(s.g.edges[30].left, INT16_MIN);
  EXPECT_EQ(s.g.edges[30].right, INT16_MAX);
  EXPECT_EQ(s.g.spanDU[30], du);
  EXPECT_EQ(s.g.screenX[0], INT16_MIN);  // stored points saturate instead of wrapping
  EXPECT_EQ(s.g.screenX[1], INT16_MAX);
  // Steps from the cut start at column -32768 to column 0. Counted from the true left edge this is
  // 99940 * 32 = 3198080, whose upper half is texel 48.
  const uint32_t atZero = static_cast<uint32_t>(s.g.spanU[30]) +
                          static_cast<uint32_t>(int64_t{-INT16_MIN} * du);
  EXPECT_EQ(atZero >> 16, static_cast<uint32_t>((-trueLeft * du) >> 16));

  // Turned a little, its slanted edges span 40,000 columns over a few rows: the 16.16 steps
  // need more than 32 bits. Each row's extent agrees with the exact polygon.
  Placed t;
  // 400 times as wide. The corners lie roughly 20,000 columns from column 450 and still fit 16
  // bits, so the stored screen points can serve below as the exact polygon.
  t.g.scale[0] = 400000;
  t.g.angle[2] = 1;
  TransformSprite(&t.g, nullptr, 600, 400, 300);
  double px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    px[i] = t.g.screenX[i];
    py[i] = t.g.screenY[i];
  }
  int checked = 0;
  for (int r = 0; r < 600; ++r) {
    if (t.g.spanWidth[r] == 0) continue;
    double lo = 1e18, hi = -1e18;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      // Skips edges with both ends on the same side of the row, and flat edges, which would divide
      // by zero. An edge that only touches the row with one end counts.
      if ((py[i] - r) * (py[j] - r) > 0 || py[i] == py[j]) continue;
      const double x = px[i] + (px[j] - px[i]) * (r - py[i]) / (py[j] - py[i]);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    // Two columns of tolerance cover the rounding of the fixed-point edges.
    EXPECT_NEAR(t.g.edges[r].left, lo, 2) << r;
    EXPECT_NEAR(t.g.edges[r].right, hi, 2) << r;
    ++checked;
  }
  // Without this, a table with no rows at all would pass the loop.
  EXPECT_GT(checked, 300);
}

// When a projection cannot be used, the whole sprite is dropped, and the points and rows of the
// transform before it must be cleared as well. A vertex at model depth -1000 shows why: its
// distance is -1000 + 1000 = 0, which cannot be divided by.
TEST(SpriteTransform, DegenerateProjectionsAreNotDrawn) {
  struct Case {
    const char* name;
    void (*setUp)(SpriteGeometry& g, Camera& camera);
    bool withCamera;
  } cases[] = {
      {"a vertex at the eye", [](SpriteGeometry& g, Camera&) { g.model[1][2] = -1000; }, false},
      {"a vertex behind the eye", [](SpriteGeometry& g, Camera&) { g.model[2][2] = -5000; }, false},
      {"half turned behind the eye",
       [](SpriteGeometry& g, Camera&) {
         // Half the width is 2000. Turned a quarter about Y, one side comes 2000 nearer from a
         // depth of 1000 and ends up behind the eye.
         InitSpriteGeometry(&g, 4000, 50);
         g.angle[1] = 90;
       },
       false},
      {"beyond 32 bits",
       [](SpriteGeometry& g, Camera&) {
         // Half of 4000 columns times 2147483 is over 4.2 thousand million, more than a signed
         // 32-bit value holds.
         InitSpriteGeometry(&g, 4000, 50);
         g.scale[0] = INT32_MAX;
       },
       false},
      {"a model point not a number", [](SpriteGeometry& g, Camera&) { g.model[0][0] = std::nan(""); }, false},
      {"an infinite pivot", [](SpriteGeometry& g, Camera&) { g.pivot[1] = INFINITY; }, false},
      {"a camera at the sprite's depth", [](SpriteGeometry&, Camera&) {}, true},  // depth 1000 - 1000
      {"a camera scale beyond 32 bits",
       [](SpriteGeometry& g, Camera& c) {
         g.position[2] = 0;
         g.scale[1] = INT32_MAX;
         c.z = 1000000;
       },
       true},
  };
  for (const Case& c : cases) {
    Placed s;
    Camera camera;
    camera.z = 1000;
    TransformSprite(&s.g, nullptr, 600, 10, 20);  // something drawn before
    c.setUp(s.g, camera);
    TransformSprite(&s.g, c.withCamera ? &camera : nullptr, 600, 10, 20);
    EXPECT_TRUE(NothingDrawn(s.g)) << c.name;
  }
}

TEST(SpriteTransform, CameraAtTheDefaultEyeSeesWhatTheFixedPerspectiveSees) {
  Placed plain;
  TransformSprite(&plain.g, nullptr, 600, 10, 20);
  Camera eye;
  eye.z = 1000;
  Placed seen;
  // The distance is the camera's z less the sprite's: 1000 - 0 equals the fixed perspective's
  // default depth of 1000, so points and widths must agree exactly.
  seen.g.position[2] = 0;
  TransformSprite(&seen.g, &eye, 600, 10, 20);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen.g.screenX[i], plain.g.screenX[i]) << i;
    EXPECT_EQ(seen.g.screenY[i], plain.g.screenY[i]) << i;
  }
  for (int r = 0; r < 600; ++r) ASSERT_EQ(seen.g.spanWidth[r], plain.g.spanWidth[r]) << r;
  // A camera turned like the sprite cancels its turn; a camera moved right moves it left.
  Placed turned;
  turned.g.position[2] = 0;
  turned.g.angle[2] = 30;
  eye.angle[2] = 30;
  eye.x = 100;
  TransformSprite(&turned.g, &eye, 600, 10, 20);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(turned.g.screenX[i], plain.g.screenX[i] - 100) << i;
  // Nearer the eye the sprite grows about the screen centre.
  Placed near;
  // At half the distance the sprite is twice as large. Its centre is (350 + 50, 275 + 25), the
  // middle of the screen, so it grows evenly from 350 .. 450 to 300 .. 500.
  near.g.position[2] = 500;
  // Clears the turn and the shift left over from the case before.
  eye = Camera{};
  eye.z = 1000;
  TransformSprite(&near.g, &eye, 600, 350, 275);
  EXPECT_EQ(near.g.screenX[0], 300);
  EXPECT_EQ(near.g.screenX[1], 500);
}

TEST(SpriteTransform, SetVertexMovesThePivot) {
  struct Case {
    const char* name;
    const char* h;
    const char* v;
    int result;
    // The pivot is counted from the top-left corner, while x0, x1, y0 and y2 are the left, right,
    // top and bottom of the model around it. Pivot (30, 10) in a 100 x 50 sprite gives -30, 100 -
    // 30 = 70, 10 and 10 - 50 = -40.
    double pivotX, pivotY, x0, x1, y0, y2;
  } cases[] = {
      {"right bottom", "right", "bottom", 1, 100, 50, -100, 0, 50, 0},
      {"left top", "left", "top", 1, 0, 0, 0, 100, 0, -50},
      {"centre middle", "center", "middle", 1, 50, 25, -50, 50, 25, -25},
      {"a word beginning with the letters", "leftish", "topmost", 1, 0, 0, 0, 100, 0, -50},
      {"numbers", "30", "10", 1, 30, 10, -30, 70, 10, -40},
      {"out of range leaves the axis", "120", "-1", 1, 7, 8, 1, 2, 3, 4},
      {"16 characters refused", "0123456789012345", "top", 0, 7, 8, 1, 2, 3, 4},
      {"missing word refused", nullptr, "top", 0, 7, 8, 1, 2, 3, 4},
  };
  for (const Case& c : cases) {
    SpriteGeometry g;
    // Values that no accepted word or number in the table produces together, so an axis left alone
    // can be told from one that was set. Vertices 0 and 3 are the left side, 0 and 1 the top.
    g.pivot[0] = 7;
    g.pivot[1] = 8;
    g.model[0][0] = g.model[3][0] = 1;
    g.model[1][0] = g.model[2][0] = 2;
    g.model[0][1] = g.model[1][1] = 3;
    g.model[2][1] = g.model[3][1] = 4;
    // An out-of-range number still returns 1 and only leaves its axis as it was; a refused word
    // returns 0 and leaves both axes, even when the other word is good.
    EXPECT_EQ(SetSpriteVertex(&g, c.h, c.v, 100, 50), c.result) << c.name;
    EXPECT_EQ(g.pivot[0], c.pivotX) << c.name;
    EXPECT_EQ(g.pivot[1], c.pivotY) << c.name;
    EXPECT_EQ(g.model[3][0], c.x0) << c.name;
    EXPECT_EQ(g.model[2][0], c.x1) << c.name;
    EXPECT_EQ(g.model[1][1], c.y0) << c.name;
    EXPECT_EQ(g.model[3][1], c.y2) << c.name;
  }
  EXPECT_EQ(SetSpriteVertex(nullptr, "left", "top", 1, 1), 0);
}

TEST(SpriteTransform, PivotAtTheBottomRightCornerTurnsTheSpriteAboutIt) {
  Placed s;
  ASSERT_EQ(SetSpriteVertex(&s.g, "right", "bottom", 100, 50), 1);
  TransformSprite(&s.g, nullptr, 600, 200, 300);
  EXPECT_EQ(s.g.screenX[0], 200);  // unturned it still shows its top-left corner at (x, y)
  EXPECT_EQ(s.g.screenY[0], 300);
  EXPECT_EQ(s.g.spanWidth[300], 100);
  EXPECT_EQ(s.g.spanWidth[350], 100);  // h + 1 rows: the bottom row repeats the last texels
  // With this pivot, vertex 2 is the model's origin, which no turn moves. It stays at (200 + 100,
  // 300 + 50) without any rounding tolerance.
  for (int angle : {30, 90, 200}) {
    s.g.angle[2] = angle;
    TransformSprite(&s.g, nullptr, 600, 200, 300);
    EXPECT_EQ(s.g.screenX[2], 300) << angle;
    EXPECT_EQ(s.g.screenY[2], 350) << angle;
  }
}

TEST(SpriteTransform, GalleryFrame) {
  // Several sprites in one frame, for looking at: unscaled, stretched, turned, tilted in
  // perspective, a triangle piece, one through a turned camera and one cut by the edges.
  CpuImage* picture = TestPicture();
  Frame f;
  auto draw = [&](SpriteGeometry& g, const Camera* camera, int32_t x, int32_t y) {
    TransformSprite(&g, camera, 600, x, y);
    f.Draw(g, picture);
  };
  Placed a, b, c, d, e, h;
  draw(a.g, nullptr, 20, 20);
  b.g.scale[0] = 2000;
  b.g.scale[1] = 1500;
  draw(b.g, nullptr, 250, 30);
  c.g.angle[2] = 30;
  draw(c.g, nullptr, 520, 40);
  d.g.angle[1] = 50;
  draw(d.g, nullptr, 40, 200);
  e.g.angle[0] = 60;
  draw(e.g, nullptr, 250, 200);
  Camera eye;
  eye.z = 1000;
  eye.angle[2] = -20;
  h.g.position[2] = 200;
  draw(h.g, &eye, 500, 220);
  Placed cut;
  // Three times the size about the centre (-10, 565): columns -160 to 140 and rows 490 to 637, so
  // both the left and the bottom edge of the screen cut it.
  cut.g.scale[0] = cut.g.scale[1] = 3000;
  draw(cut.g, nullptr, -60, 540);
  // The corners use the picture's last texels, 99 and 49, so a step too far would leave the
  // picture and show as magenta.
  const int32_t corners[3][3] = {{0, 0, 0}, {99, 0, 0}, {0, 49, 0}};
  Sprite* t = CreateSpriteTriangle(picture, corners, 100, 50);
  ASSERT_NE(t, nullptr);
  t->geometry->scale[0] = t->geometry->scale[1] = 2000;
  draw(*t->geometry, nullptr, 450, 400);
  ReleaseSprite(&t);
  // Saved before the check, since a failing assertion leaves the test and the frame is then most
  // worth looking at.
  f.Save("gallery.png");
  // No drawn pixel took a texel from outside the picture.
  for (uint32_t p : f.pixels) ASSERT_NE(p, 0xFFFF00FFu);
  DestroyImage(&picture);
}

TEST(SpriteTransform, RandomGeometryNeverBreaksTheTable) {
  // A fixed seed repeats the same rounds on each run with the same library, so the round number in
  // a failure message is enough to find the case again.
  std::mt19937 rng(26);
  // Both ends are included.
  auto any = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  // Takes one listed value, so repeating a value makes it more likely: 4 fills three of the seven
  // places for vertexCount. The whole list is built first, so an any() inside it uses up random
  // numbers even when it is not picked.
  auto pick = [&](std::initializer_list<int64_t> values) { return *(values.begin() + any(0, values.size() - 1)); };
  for (int round = 0; round < 20000; ++round) {
    SpriteGeometry g;
    InitSpriteGeometry(&g, static_cast<int32_t>(any(-10, 5000)), static_cast<int32_t>(any(-10, 5000)));
    if (any(0, 3) == 0) {
      static const char* const words[] = {"left", "right", "center", "top", "bottom", "middle", "12", "-3", "",
                                          " 7", "99999999999999"};
      const auto side = [&] { return static_cast<int32_t>(pick({any(0, 2000), INT32_MIN, INT32_MAX, -1})); };
      SetSpriteVertex(&g, words[any(0, 10)], words[any(0, 10)], side(), side());
    }
    // Counts other than 3 and 4 belong to no shape made here and must still leave a consistent
    // table.
    g.vertexCount = static_cast<int32_t>(pick({-1, 0, 3, 4, 4, 4, 7}));
    for (int i = 0; i < 3; ++i) {
      g.angle[i] = static_cast<int32_t>(pick({0, 0, 90, -90, 180, any(-720, 720), INT32_MIN, INT32_MAX}));
      // Thousandths, as elsewhere: 0 flattens the sprite, negative values mirror it, and the
      // 32-bit limits push the projection out of range.
      g.scale[i] = static_cast<int32_t>(pick({1000, 0, -1000, any(-100000, 100000), INT32_MAX, INT32_MIN}));
    }
    for (int v = 0; v < 4; ++v) {
      if (any(0, 9) == 0) g.model[v][2] = static_cast<double>(any(-3000, 3000));
      g.texU[v] = static_cast<int16_t>(any(INT16_MIN, INT16_MAX));
      if (any(0, 3) == 0) g.texV[v] = static_cast<int16_t>(any(INT16_MIN, INT16_MAX));
    }
    // Finite but so large that later products can overflow to infinity; the list holds whole
    // numbers, so the factor is applied after the pick.
    if (any(0, 9) == 0) g.pivot[0] = pick({0, 1, -1}) * 1e300;
    Camera camera;
    camera.x = static_cast<int32_t>(any(INT32_MIN, INT32_MAX));
    camera.y = static_cast<int32_t>(any(-5000, 5000));
    camera.z = static_cast<int32_t>(pick({0, 1000, -1000, any(INT32_MIN, INT32_MAX)}));
    for (int& a : camera.angle) a = static_cast<int32_t>(any(-400, 400));
    g.position[2] = static_cast<double>(any(-5000, 5000));
    // Includes no rows, a negative count and more than the 600 rows of a full screen.
    const int rows = static_cast<int>(pick({600, 30, 0, -5, 700, any(0, 600)}));
    TransformSprite(&g, any(0, 2) == 0 ? &camera : nullptr, rows, static_cast<int32_t>(pick({0, 400, any(INT32_MIN, INT32_MAX)})),
                    static_cast<int32_t>(pick({0, 300, any(INT32_MIN, INT32_MAX)})));
    // One round in five feeds BuildSpanTable directly with points that need not come from any
    // projection. The constant 100 makes points share a row, which gives flat edges and flat
    // shapes.
    if (any(0, 4) == 0) {
      for (int v = 0; v < 4; ++v) {
        g.screenX[v] = static_cast<int16_t>(any(INT16_MIN, INT16_MAX));
        g.screenY[v] = static_cast<int16_t>(pick({any(INT16_MIN, INT16_MAX), any(-10, 610), 100}));
      }
      BuildSpanTable(&g, rows);
    }
    for (int r = 0; r < kSpanRows; ++r) {
      const SpanEdge& e = g.edges[r];
      // The rule that code walking the table relies on: a row with a width has its left edge
      // before its right, and the width is exactly their distance. Rows of width 0 are skipped,
      // because their edges carry no columns to draw.
      if (g.spanWidth[r] != 0) {
        ASSERT_GT(e.right, e.left) << "round " << round << " row " << r;
        ASSERT_EQ(g.spanWidth[r], e.right - e.left) << "round " << round << " row " << r;
      }
    }
  }
}

}  // namespace
