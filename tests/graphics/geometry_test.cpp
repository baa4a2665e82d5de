/*
 * Pins the exact integer results of the line, Bezier and circle point writers, the time-seeded
 * random number, the 16.16 product and the in-place box blur. Results are compared mostly with
 * literal values, so a change in rounding, tie-breaking or visiting order shows up as a wrong
 * number. The line and Bezier tests also plant marker values to catch stray writes. The fake clock
 * outlasts a call, so the random test has to switch it off at its end.
 */
#include "graphics/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/random.h"

namespace {

using Point = std::array<int32_t, 3>;

std::vector<Point> Line(int32_t capacity, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
  // One slot more than the capacity keeps out[n] readable when the line fills all of it, and that
  // slot must still hold the marker.
  std::vector<int32_t[3]> out(static_cast<size_t>(capacity) + 1);
  for (auto& p : out) p[0] = p[1] = p[2] = kLinePointUnused;
  const int32_t n = LinePoints3D(out.data(), capacity, x0, y0, z0, x1, y1, z1);
  std::vector<Point> points;
  for (int32_t i = 0; i < n; ++i) points.push_back({out[i][0], out[i][1], out[i][2]});
  EXPECT_EQ(out[n][0], kLinePointUnused) << "nothing written past the count";
  return points;
}

TEST(LinePoints3D, WritesTheLineWithoutItsEnd) {
  struct Case {
    const char* name;
    int32_t from[3], to[3];
    std::vector<Point> points;
  } cases[] = {
      {"x drives, y steps after the second point", {0, 0, 0}, {3, 1, 0}, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
      {"z drives downwards", {0, 0, 0}, {0, 0, -2}, {{0, 0, 0}, {0, 0, -1}}},
      {"a point to itself writes nothing", {5, 5, 5}, {5, 5, 5}, {}},
      {"y drives, both others step", {1, 1, 1}, {-1, 5, 3}, {{1, 1, 1}, {0, 2, 2}, {0, 3, 2}, {-1, 4, 3}}},
      {"a tie prefers x", {0, 0, 0}, {2, 2, 2}, {{0, 0, 0}, {1, 1, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(16, c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]), c.points) << c.name;
    // A null buffer asks for the full count even at capacity 0, whereas a real buffer with
    // capacity 0 gives 0.
    EXPECT_EQ(LinePoints3D(nullptr, 0, c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]),
              static_cast<int32_t>(c.points.size()))
        << c.name;
  }
}

TEST(LinePoints3D, StopsAtItsCapacityAndSurvivesExtremeEnds) {
  const std::vector<Point> cut = Line(3, 0, 0, 0, 100, 10, 0);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[2], (Point{2, 0, 0}));
  EXPECT_TRUE(Line(0, 0, 0, 0, 100, 0, 0).empty());
  // Differences beyond 32 bits: counted, and the first points follow the line.
  EXPECT_EQ(LinePoints3D(nullptr, 0, INT32_MIN, 0, 0, INT32_MAX, 0, 0), INT32_MAX);
  // Both differences are 2^32 - 1 in size, so x and y tie and step together, x up and y down.
  const std::vector<Point> wide = Line(2, INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MIN, 0);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[1], (Point{INT32_MIN + 1, INT32_MAX - 1, 0}));
}

TEST(BezierPoints, SamplesFromTheStartUpToTheEnd) {
  int32_t out[5][3] = {};
  out[4][0] = out[0][2] = 77;
  // Control points (0,0), (0,100), (100,100), (100,0) at t = i / 4: t = 0.25 gives (15.625,
  // 56.25), stored as (15, 56).
  BezierPoints(out, 0, 0, 0, 100, 100, 100, 100, 0, 4);
  const int32_t expected[4][2] = {{0, 0}, {15, 56}, {50, 75}, {84, 56}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i][0], expected[i][0]) << i;
    EXPECT_EQ(out[i][1], expected[i][1]) << i;
  }
  EXPECT_EQ(out[0][2], 77);  // the third member is left alone
  EXPECT_EQ(out[4][0], 77);  // the end point is not written
  // With zero steps nothing is written; a stored start point would have left 1 here.
  BezierPoints(out, 1, 1, 1, 1, 1, 1, 1, 1, 0);
  EXPECT_EQ(out[0][0], 0);
  // Truncation toward zero on the negative side.
  BezierPoints(out, -10, 0, -10, 0, -11, 0, -11, 0, 2);
  // The midpoint is -10.5, which flooring would turn into -11.
  EXPECT_EQ(out[1][0], -10);
}

TEST(CirclePoints, FitsTheBoxCentredInTheScreenWidth) {
  int32_t out[kCirclePointCapacity][3] = {};
  const int32_t n = CirclePoints(9, out);
  ASSERT_EQ(n, 8 * 4);  // radius 4: four points per octant
  EXPECT_EQ(out[0][0], 395);
  EXPECT_EQ(out[0][1], 4);
  EXPECT_EQ(out[4][0], 399);  // the second pass starts below the centre
  EXPECT_EQ(out[4][1], 8);
  // The centre row follows the requested size, (1000 - 1) / 2 = 499, but the radius is held to
  // 399, so the leftmost point lands on column 0 and not on -100.
  const int32_t big = CirclePoints(1000, out);
  EXPECT_EQ(big, kCirclePointCapacity);
  EXPECT_EQ(out[0][0], 0);  // (cx - r, cy) with the centre at (399, 499)
  EXPECT_EQ(out[0][1], 499);
  EXPECT_EQ(CirclePoints(800, out), kCirclePointCapacity);
  EXPECT_EQ(CirclePoints(0, out), 0);
  EXPECT_EQ(CirclePoints(-5, out), 0);
}

TEST(RandomSeeded, SeedsWithTheTimeInSecondsPlusK) {
  plat::UseFakeTimeSeconds(true, 1700000000);
  EXPECT_EQ(RandomSeeded(5), 28479);
  EXPECT_EQ(RandomSeeded(5), RandomSeeded(5));  // the same second, the same number
  EXPECT_NE(RandomSeeded(5), RandomSeeded(6));
  plat::UseFakeTimeSeconds(true, 1700000001);
  // One second later with k one smaller gives the same sum, hence the same seed and number.
  EXPECT_EQ(RandomSeeded(4), 28479);
  plat::UseFakeTimeSeconds(false);
}

TEST(FixedMul16, MultipliesSixteenDotSixteen) {
  const struct {
    int32_t a, b, product;
  } cases[] = {{0x18000, 0x20000, 0x30000}, {-0x10000, 0x8000, -0x8000}, {INT32_MAX, 0x10000, INT32_MAX}, {-3, 1, -1}};
  // The INT32_MAX row needs a 64-bit product before the shift; -3 times 1 is -3/65536, which
  // floors to -1 where truncation would give 0.
  for (const auto& c : cases) EXPECT_EQ(FixedMul16(c.a, c.b), c.product) << c.a << " " << c.b;
}

TEST(BoxBlur32, AveragesInPlaceOverTheNeighboursInside) {
  std::vector<uint32_t> px(25, 0);
  px[0] = 0x90;
  // Pixels are replaced in row order; averaging from an untouched copy would make px[1] 0x90 / 6 =
  // 24.
  ASSERT_EQ(BoxBlur32(px.data(), 5, 5), 1);
  EXPECT_EQ(px[0], 0x24u);  // four pixels counted, sum 0x90
  // The next pixel already sees the blurred first one: 0x24 over six pixels.
  EXPECT_EQ(px[1], 6u);
  EXPECT_EQ(px[5], 7u);  // below the first: (0x24 + 6) over six pixels
  // Every channel on its own, no carry between them.
  std::vector<uint32_t> solid(36, 0xFFFFFFFFu);
  // Nine channel values of 255 sum to 2295, too much for a byte, so channels must be summed apart.
  ASSERT_EQ(BoxBlur32(solid.data(), 6, 6), 1);
  for (uint32_t p : solid) ASSERT_EQ(p, 0xFFFFFFFFu);
  const struct {
    uint32_t* pixels;
    int32_t w, h;
  } refused[] = {{nullptr, 5, 5}, {px.data(), 4, 5}, {px.data(), 5, 4}, {px.data(), -5, 5}};
  // Both sides must be at least 5: a 4 on either side is refused, while 5 x 5 passed above.
  for (const auto& r : refused) EXPECT_EQ(BoxBlur32(r.pixels, r.w, r.h), 0) << r.w << " x " << r.h;
}

}  // namespace
