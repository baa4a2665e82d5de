#include "graphics/pixel_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/scene_components.h"
#include "tests/graphics/render_draw_fixture.h"
#include "tests/graphics/span_rows.h"
#include "text/font_record.h"

namespace {

// A sprite over an image of the given texels with an empty span table; rows are set by hand.
struct SpanSprite {
  ClipRect clip{0, 0, 800 * 4, 600};
  Sprite* sprite = AllocSprite();

  SpanSprite(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
    sprite->image = MakeTestImage(width, height, texels);
    sprite->clipRect = &clip;
    for (SpanEdge& e : sprite->geometry->edges) e = SpanEdge{};
  }
  ~SpanSprite() { ReleaseSprite(&sprite); }
  void Row(int y, int left, int right, uint32_t u, uint32_t v, uint32_t du = 0x10000, uint32_t dv = 0) {
    SetSpanRow(sprite->geometry, y, left, right, u, v, du, dv);
  }
};

// A mask component with its own 800 x 600 buffer, filled with one value.
struct TestMask {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 600);
  std::vector<uint32_t*> rows = std::vector<uint32_t*>(600);
  MaskComponent component;

  explicit TestMask(uint32_t fill, Sprite* sprite = nullptr, uint32_t mode = 0) {
    std::fill(pixels.begin(), pixels.end(), fill);
    for (int y = 0; y < 600; ++y) rows[y] = pixels.data() + y * 800;
    component.bufferSize = 800 * 600 * 4;
    component.redraw = 1;
    component.mode = mode;
    component.pixels = pixels.data();
    component.rows = rows.data();
    component.sprite = sprite;
  }
  uint32_t At(int x, int y) const { return pixels[y * 800 + x]; }
};

// Texel i of a one-row image: distinct bytes in every channel.
uint32_t Texel(int i) { return 0x80402010u + static_cast<uint32_t>(i) * 0x01030507u; }
std::vector<uint32_t> TexelRow(int n) {
  std::vector<uint32_t> t(n);
  for (int i = 0; i < n; ++i) t[i] = Texel(i);
  return t;
}

class MaskDrawTest : public ::testing::Test {
 protected:
  FakeBackBuffer back_;
};

TEST_F(MaskDrawTest, RedrawAtOrBelowZeroChangesNothing) {
  SpanSprite s(64, 1, TexelRow(64));
  s.Row(0, 0, 64, 0, 0);
  for (uint32_t redraw : {0u, 0xFFFFFFFFu}) {
    TestMask m(0x11223344, s.sprite);
    m.component.redraw = redraw;
    FrameDrawn = 0;
    DrawMaskComponent(&m.component, nullptr);
    EXPECT_EQ(m.component.redraw, redraw);
    EXPECT_EQ(m.At(0, 0), 0x11223344u);
    EXPECT_EQ(FrameDrawn.load(), 0u);
  }
}

TEST_F(MaskDrawTest, WithoutParentTheSpansGetTexelsAndAllElseZero) {
  SpanSprite s(64, 2, [] {
    std::vector<uint32_t> t = TexelRow(128);
    return t;
  }());
  s.Row(3, 10, 20, 5 << 16, 0);                 // unscaled, starting at texel 5
  s.Row(4, -6, 4, 0, 1 << 16);                  // left of the screen: from texel 6 of row 1
  s.Row(5, 790, 810, 0, 0, 0x8000);             // half steps, cut at the screen's edge
  s.Row(6, 0, 4, 0, 0, 0x10000, 0x10000);       // down the image: rows 0, 1, then clamped
  s.clip.top = -20;                             // clip rows above the buffer are passed over
  s.clip.height = 27;                           // rows -20 .. 6
  TestMask m(0xFFFFFFFF, s.sprite);
  FrameDrawn = 0;
  DrawMaskComponent(&m.component, nullptr);
  EXPECT_EQ(m.component.redraw, 0u);
  EXPECT_EQ(FrameDrawn.load(), 1u);
  for (int x = 0; x < 800; ++x) {
    uint32_t want = 0;
    if (x >= 10 && x < 20) want = Texel(5 + x - 10);
    ASSERT_EQ(m.At(x, 3), want) << x;
  }
  for (int x = 0; x < 5; ++x) EXPECT_EQ(m.At(x, 4), x < 4 ? Texel(64 + 6 + x) : 0u) << x;
  for (int x = 788; x < 800; ++x) EXPECT_EQ(m.At(x, 5), x >= 790 ? Texel((x - 790) / 2) : 0u) << x;
  EXPECT_EQ(m.At(0, 6), Texel(0));
  EXPECT_EQ(m.At(1, 6), Texel(64 + 1));
  for (int y : {0, 2, 7, 599}) EXPECT_EQ(m.At(400, y), 0u);

  // A clip rectangle narrower than the spans cuts them.
  s.clip = ClipRect{12 * 4, 3, 4 * 4, 1};
  m.component.redraw = 1;
  DrawMaskComponent(&m.component, nullptr);
  for (int x = 8; x < 20; ++x) EXPECT_EQ(m.At(x, 3), x >= 12 && x < 16 ? Texel(5 + x - 10) : 0u) << x;
  EXPECT_EQ(m.At(0, 4), 0u);
}

TEST_F(MaskDrawTest, MaskAndStencilOverTheirParent) {
  struct Case {
    const char* what;
    uint32_t mode;
    uint32_t parent0, parent1, parent2;  // pixels 0 and 1 form a pair; 2 is the odd last one
    uint32_t want0, want1, want2;
  };
  const uint32_t s0 = Texel(0), s1 = Texel(1), s2 = Texel(2);
  auto scaled = [](uint32_t s, int m) {  // floor(s m / 256) per channel
    uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) out |= static_cast<uint32_t>(((s >> c & 255) * m) >> 8) << c;
    return out;
  };
  const Case cases[] = {
      // A black pair stays, alpha included; a lone black pixel keeps 0 in B, G, R by the formula.
      {"mask over 0", 0, 0x7F000000, 0x7F000000, 0x00000000, 0x7F000000, 0x7F000000, 0},
      // Over 255 the formula gives the texel exactly: m + floor((s - m) 255 / 256) = s.
      {"mask over 255", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, s0, s1, s2},
      {"mask, white pair without white alpha", 0, 0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF, s0, s1, s2},
      {"stencil white pair", 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, s0, s1, scaled(s2, 255)},
      {"stencil single white", 1, 0xFFFFFFFF, 0, 0, scaled(s0, 255), 0, 0},
      {"stencil black pair", 1, 0x40000000, 0x40000000, 0x40000000, 0x40000000, 0x40000000,
       scaled(s2, 0x40) & 0xFF000000},
  };
  for (const Case& c : cases) {
    SpanSprite s(3, 1, TexelRow(3));
    s.Row(9, 100, 103, 0, 0);
    TestMask parent(0);
    parent.pixels[9 * 800 + 100] = c.parent0;
    parent.pixels[9 * 800 + 101] = c.parent1;
    parent.pixels[9 * 800 + 102] = c.parent2;
    parent.pixels[0] = 0x12345678;
    TestMask m(0xDEADBEEF, s.sprite, c.mode);
    DrawMaskComponent(&m.component, &parent.component);
    EXPECT_EQ(m.At(0, 0), 0x12345678u) << c.what;  // the rest is the parent's buffer
    EXPECT_EQ(m.At(100, 9), c.want0) << c.what;
    EXPECT_EQ(m.At(101, 9), c.want1) << c.what;
    EXPECT_EQ(m.At(102, 9), c.want2) << c.what;
  }
  // One less than the texel for s > 0 in every channel, in the single-white stencil case.
  EXPECT_EQ(scaled(0x01020304, 255), 0x00010203u);
}

TEST(AffineSpans, CopiesTexelsAlongTheSpansInsideTheWidth) {
  SpanSprite s(16, 2, TexelRow(32));
  s.Row(0, -3, 5, 0, 0);                       // from column 0, texel 3 on
  s.Row(1, 6, 40, 2 << 16, 1 << 16);           // unscaled from texel 2 of row 1, cut at width 10
  s.Row(2, 0, 3, 0, 0, 0x20000);               // every second texel
  s.Row(3, 12, 20, 0, 0);                      // right of the width: nothing
  std::vector<uint32_t> dest(10 * 4, 7);
  DrawAffineSpans(4, dest.data(), 10, s.sprite);
  const std::vector<uint32_t> want = {
      Texel(3), Texel(4), Texel(5), Texel(6), Texel(7), 7, 7, 7, 7, 7,
      7, 7, 7, 7, 7, 7, Texel(18), Texel(19), Texel(20), Texel(21),
      Texel(0), Texel(2), Texel(4), 7, 7, 7, 7, 7, 7, 7,
      7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
  };
  EXPECT_EQ(dest, want);
}

// A glyph of w x h pixels all of one coverage, in a record of the given colours and flags.
struct TestGlyph {
  std::vector<uint8_t> bitmap;
  FontRecord record;
  TestGlyph(uint32_t w, uint32_t h, uint8_t coverage, uint32_t flags = 0) {
    bitmap.assign(((w + 3) & ~3u) * h, coverage);
    record.glyphMetrics.boxWidth = w;
    record.glyphMetrics.boxHeight = h;
    record.glyphMetrics.originX = 0;
    record.glyphMetrics.originY = 10;
    record.textMetrics.ascent = 10;  // y0 = y
    record.glyphBuffer = bitmap.data();
    record.color = 0x00FF8000;         // R 255, G 128, B 0
    record.outlineColor = 0x000000FF;  // B 255
    record.effectFlags = flags;
  }
};

class GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(gFakeBackBuffer.begin(), gFakeBackBuffer.end(), 0x80404040u);
    ClearDirtyRect();
  }
  static uint32_t At(int x, int y) { return gFakeBackBuffer[y * 800 + x]; }
  FakeBackBuffer back_;
};

TEST_F(GlyphTest, AcceptanceAtTheScreenEdgesAndTheDirtyRect) {
  struct Case {
    int32_t x, y;
    bool drawn;
  };
  const Case cases[] = {
      // The right and bottom edges count as inclusive here: up to column and row 151.
      {120, 120, true},  {96, 120, true},  {151, 120, true}, {152, 120, false}, {120, 151, true},
      {120, 152, false}, {95, 120, false}, {-1, 120, false}, {120, -1, false},
  };
  for (const Case& c : cases) {
    SetUp();
    InvalidateScreenRect(100, 100, 50, 50);
    TestGlyph g(4, 4, 255);
    EXPECT_EQ(BlitGlyph(c.x, &g.record, c.y), 1);
    EXPECT_EQ(At(std::max(c.x, 0), std::max(c.y, 0)) != 0x80404040u, c.drawn) << c.x << "," << c.y;
  }
  // Against the screen's edges, with the whole screen dirty: the box must end before 800 / 600.
  const Case edges[] = {{796, 10, false}, {795, 10, true}, {10, 596, false}, {10, 595, true}};
  for (const Case& c : edges) {
    SetUp();
    InvalidateScreenRect(0, 0, 800, 600);
    TestGlyph g(4, 4, 255);
    BlitGlyph(c.x, &g.record, c.y);
    EXPECT_EQ(At(c.x, c.y) != 0x80404040u, c.drawn) << c.x << "," << c.y;
  }
  // An empty DirtyRect accepts only boxes touching (0, 0).
  SetUp();
  TestGlyph g(4, 4, 255);
  BlitGlyph(300, &g.record, 300);
  EXPECT_EQ(At(300, 300), 0x80404040u);
}

TEST_F(GlyphTest, CoverageBlendsTheColourAndKeepsAlpha) {
  InvalidateScreenRect(0, 0, 800, 600);
  TestGlyph g(2, 1, 255);
  g.bitmap[1] = 128;
  FrameDrawn = 0;
  BlitGlyph(10, &g.record, 20);
  EXPECT_EQ(FrameDrawn.load(), 1u);
  // 255: d + ((K - d) 255 >> 8) is K - 1 for K > d and d + floor(-64 255 / 256) = d - 64 for K < d.
  EXPECT_EQ(At(10, 20), 0x80FE7F00u);
  // 128: 64 + (191 128 >> 8) = 159, 64 + (64 128 >> 8) = 96, 64 + (-64 128 >> 8) = 32.
  EXPECT_EQ(At(11, 20), 0x809F6020u);
  EXPECT_EQ(At(12, 20), 0x80404040u);
}

TEST_F(GlyphTest, OutlinePassesFollowTheFlags) {
  InvalidateScreenRect(0, 0, 800, 600);
  struct Case {
    uint32_t flags;
    std::vector<std::pair<int, int>> passes;  // offsets that got the outline colour
  };
  const Case cases[] = {
      {0x1011, {{0, -2}, {2, 0}, {-2, 0}}},
      {0x1010, {{0, -2}, {2, -2}, {2, 0}}},
      {0x101, {{-2, 0}, {0, 2}, {-2, 2}}},
      {0x1111, {{0, -2}, {2, -2}, {-2, -2}, {2, 0}, {-2, 0}, {0, 2}, {2, 2}, {-2, 2}}},
      {0, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    InvalidateScreenRect(0, 0, 800, 600);
    TestGlyph g(1, 1, 255, c.flags);
    BlitGlyph(100, &g.record, 100);
    for (int dy = -2; dy <= 2; dy += 2) {
      for (int dx = -2; dx <= 2; dx += 2) {
        if (dx == 0 && dy == 0) continue;
        const bool want = std::find(c.passes.begin(), c.passes.end(), std::make_pair(dx, dy)) != c.passes.end();
        EXPECT_EQ(At(100 + dx, 100 + dy) == 0x800000FEu, want) << std::hex << c.flags << " " << dx << "," << dy;
      }
    }
    EXPECT_EQ(At(100, 100), 0x80FE7F00u);  // the text pass comes last
  }
}

TEST_F(GlyphTest, OutlinesAtTheScreenEdgesStayInsideTheBufferAndTheirRows) {
  InvalidateScreenRect(0, 0, 800, 600);
  const uint32_t untouched = 0x80404040u, outline = 0x800000FEu;
  // At column 0, the left passes would spill onto the far end of the rows above.
  TestGlyph left(2, 2, 255, OutlineMask);
  BlitGlyph(0, &left.record, 10);
  for (int y = 7; y <= 13; ++y) {
    EXPECT_EQ(At(798, y), untouched) << y;
    EXPECT_EQ(At(799, y), untouched) << y;
  }
  EXPECT_EQ(At(0, 8), outline);
  EXPECT_EQ(At(2, 12), outline);
  // At column 798, the right passes would spill onto the start of the rows below.
  TestGlyph right(1, 1, 255, OutlineMask);
  BlitGlyph(798, &right.record, 20);
  for (int y = 17; y <= 23; ++y) EXPECT_EQ(At(0, y), untouched) << y;
  EXPECT_EQ(At(796, 18), outline);
  EXPECT_EQ(At(798, 20), 0x80FE7F00u);
  // At the top and bottom rows the passes would write before the buffer and past row 599.
  TestGlyph top(1, 1, 255, OutlineMask);
  BlitGlyph(0, &top.record, 0);
  EXPECT_EQ(At(2, 2), outline);
  TestGlyph bottom(2, 2, 255, OutlineMask);
  BlitGlyph(400, &bottom.record, 597);
  EXPECT_EQ(At(400, 595), outline);
  for (int x = 0; x < 800; ++x) ASSERT_EQ(gFakeBackBuffer[600 * 800 + x], untouched) << x;
}

}  // namespace
