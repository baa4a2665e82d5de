// The font service on its fake backend: the query protocol, handles and their lifetime, the
// kept logical, turning and the cache.
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using plat::FontHandle;
using plat::LogicalFont;
using plat::GlyphMetrics;
using plat::GlyphTurn;

// Runs the plat font calls against a fake backend whose glyph sizes, origins and grey levels can
// be worked out by hand. The service is process-wide state: a font is created, then selected, and
// glyph queries answer for whichever font is selected at that moment. The fixture therefore resets
// the service around each test, so no handle, selection or cached glyph carries over. Tests go
// through Make for a handle and mostly through Query for glyphs, and compare the results with
// fixed numbers or with each other.
class FakeFonts : public ::testing::Test {
 protected:
  // The reset discards earlier fonts and leaves the stock font selected, which is why the first
  // SelectFont in a test returns a real handle.
  void SetUp() override { plat::ResetFontService(plat::FontBackendKind::Fake); }
  // Puts the FreeType backend back for whatever runs later in the same process.
  void TearDown() override { plat::ResetFontService(plat::FontBackendKind::FreeType); }

  // Creates the font without selecting it. The caller must pass the handle to SelectFont before a
  // query uses it. No test has to delete its fonts, as the next reset makes their handles unknown.
  static FontHandle Make(const std::string& face, int32_t height, int32_t weight = 400) {
    LogicalFont logical;
    logical.face = face;
    logical.height = height;
    logical.weight = weight;
    return plat::CreateFont(logical);
  }
};

struct Glyph {
  uint32_t size = 0;
  GlyphMetrics metrics;
  std::vector<uint8_t> bitmap;
};

// Size query, then the fill with a buffer of exactly that size.
Glyph Query(uint32_t code, GlyphTurn turn = GlyphTurn::Upright) {
  Glyph g;
  g.size = plat::QueryGlyph(code, turn, &g.metrics, nullptr, 0);
  EXPECT_NE(g.size, plat::kGlyphError);
  // The 0xEE filler makes skipped bytes visible: a padding byte the fill left alone would fail the
  // zero check instead of passing by luck.
  g.bitmap.assign(g.size, 0xEE);
  GlyphMetrics again;
  // The fill must report the same size as the size query. A glyph without ink passes through here
  // with size 0 and an empty bitmap.
  EXPECT_EQ(plat::QueryGlyph(code, turn, &again, g.bitmap.data(), g.size), g.size);
  return g;
}

// Rows lie one pitch apart, not one box width. With a box 14 wide the pitch is 16, so column 3 of
// row 2 is byte 2 * 16 + 3 = 35. There is no bounds check, so a glyph of size 0 must not be passed
// in.
uint8_t Level(const Glyph& g, uint32_t column, uint32_t row) {
  return g.bitmap[row * plat::GlyphPitch(g.metrics.boxWidth) + column];
}

TEST_F(FakeFonts, QueryAnswersSizeMetricsAndRows) {
  ASSERT_NE(plat::SelectFont(Make("face", 16)), plat::kNoFont);
  struct Case {
    const char* name;
    uint32_t code;
    GlyphTurn turn;
    // The size is pitch times box height. The turned 'A' has a box 14 wide and 6 high, so 16 * 6 =
    // 96 bytes. A space has no bytes, yet still reports a 1 x 1 box and its advance.
    uint32_t size, boxWidth, boxHeight;
    // Turning maps an upright origin (x, y) to (-y, x + box width): for 'A', (1, 13) with width 6
    // becomes (-13, 7).
    int32_t originX, originY;
    int16_t incX, incY;
  };
  // Height 16: ascent 14, full-width box 14 x 14 (pitch 16), half-width box 6 x 14 (pitch 8).
  const Case cases[] = {
      {"two-byte", 0x8ABF, GlyphTurn::Upright, 16 * 14, 14, 14, 1, 13, 16, 0},
      {"single byte", 'A', GlyphTurn::Upright, 8 * 14, 6, 14, 1, 13, 8, 0},
      {"half-width katakana", 0xB1, GlyphTurn::Upright, 8 * 14, 6, 14, 1, 13, 8, 0},
      {"space", 0x20, GlyphTurn::Upright, 0, 1, 1, 0, 0, 8, 0},
      {"full-width space", 0x8140, GlyphTurn::Upright, 0, 1, 1, 0, 0, 16, 0},
      {"turned single byte", 'A', GlyphTurn::QuarterTurn, 16 * 6, 14, 6, -13, 7, 0, -8},
      {"turned space", 0x20, GlyphTurn::QuarterTurn, 0, 1, 1, 0, 0, 0, -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Glyph g = Query(c.code, c.turn);
    EXPECT_EQ(g.size, c.size);
    EXPECT_EQ(g.metrics.boxWidth, c.boxWidth);
    EXPECT_EQ(g.metrics.boxHeight, c.boxHeight);
    EXPECT_EQ(g.metrics.originX, c.originX);
    EXPECT_EQ(g.metrics.originY, c.originY);
    EXPECT_EQ(g.metrics.cellIncX, c.incX);
    EXPECT_EQ(g.metrics.cellIncY, c.incY);
    if (g.size == 0) continue;
    // Every row is padded with zeros past the box.
    const uint32_t pitch = plat::GlyphPitch(g.metrics.boxWidth);
    for (uint32_t row = 0; row < g.size / pitch; ++row) {
      // Covers columns 14 and 15 of a full-width box, and 6 and 7 of a half-width one.
      for (uint32_t column = g.metrics.boxWidth; column < pitch; ++column) {
        EXPECT_EQ(Level(g, column, row), 0);
      }
    }
  }
}

TEST_F(FakeFonts, GreyLevelsRunFromZeroToSixtyFour) {
  plat::SelectFont(Make("face", 40));
  const Glyph box = Query(0x889F);
  EXPECT_EQ(Level(box, 0, 0), 64);
  // One slot for each level from 0 to 64, hence 65.
  bool seen[65] = {};
  for (uint8_t level : box.bitmap) {
    // This has to stop the test rather than just note the failure, because the level is the index
    // into seen on the next line.
    ASSERT_LE(level, 64);
    seen[level] = true;
  }
  for (int level = 0; level <= 64; ++level) EXPECT_TRUE(seen[level]) << level;
  // A code that is no character gets the default glyph: the border alone.
  const Glyph none = Query(0x8120);
  EXPECT_EQ(Level(none, 0, 0), 64);
  // The pixel just inside the corner tells the default glyph from a filled one, which would also
  // have 64 in its corner.
  EXPECT_EQ(Level(none, 1, 1), 0);
}

TEST_F(FakeFonts, AShortBufferIsAnErrorAndLeavesItAlone) {
  plat::SelectFont(Make("face", 16));
  // The metrics pointer may be null when just the size is wanted.
  const uint32_t size = plat::QueryGlyph(0x8ABF, GlyphTurn::Upright, nullptr, nullptr, 0);
  std::vector<uint8_t> buffer(size, 0xEE);
  EXPECT_EQ(plat::QueryGlyph(0x8ABF, GlyphTurn::Upright, nullptr, buffer.data(), size - 1),
            plat::kGlyphError);
  // One byte too few must not lead to a partial copy: the filler has to be intact to the last
  // byte.
  EXPECT_EQ(buffer, std::vector<uint8_t>(size, 0xEE));
  // A glyph without ink needs no buffer at all.
  EXPECT_EQ(plat::QueryGlyph(0x20, GlyphTurn::Upright, nullptr, buffer.data(), 0), 0u);
}

TEST_F(FakeFonts, TheQuarterTurnIsExactlyAQuarterTurn) {
  plat::SelectFont(Make("face", 24));
  const Glyph up = Query(0x8ABF);
  const Glyph turned = Query(0x8ABF, GlyphTurn::QuarterTurn);
  const uint32_t w = up.metrics.boxWidth, h = up.metrics.boxHeight;
  // The swapped box sizes are settled first, since the loop below indexes both bitmaps by them.
  ASSERT_EQ(turned.metrics.boxWidth, h);
  ASSERT_EQ(turned.metrics.boxHeight, w);
  // Counter-clockwise: the upright glyph's top-right corner becomes the top-left.
  for (uint32_t r = 0; r < h; ++r) {
    // Upright column c, row r lands in turned column r, row w - 1 - c. For c = w - 1 and r = 0
    // that gives column 0, row 0.
    for (uint32_t c = 0; c < w; ++c) ASSERT_EQ(Level(turned, r, w - 1 - c), Level(up, c, r));
  }
  EXPECT_EQ(turned.metrics.originX, -up.metrics.originY);
  EXPECT_EQ(turned.metrics.originY, up.metrics.originX + int32_t(w));
  EXPECT_EQ(turned.metrics.cellIncX, 0);
  // The advance turns with the glyph: 24 to the right becomes 24 along the negative y direction.
  EXPECT_EQ(turned.metrics.cellIncY, -24);
}

TEST_F(FakeFonts, AnAtFaceTurnsTwoByteCharactersInTheirCell) {
  plat::SelectFont(Make("face", 16));
  // The plain glyphs have to be fetched before the "@" font is selected, as Query takes no font of
  // its own.
  const Glyph plainWide = Query(0x8ABF);
  const Glyph plainTurned = Query(0x8ABF, GlyphTurn::QuarterTurn);
  const Glyph plainNarrow = Query('A');
  plat::SelectFont(Make("@face", 16));
  const Glyph wide = Query(0x8ABF);
  const Glyph narrow = Query('A');
  EXPECT_EQ(wide.bitmap, plainTurned.bitmap);
  // Moved into the cell by the ascent and the descent (14 and 2 at 16 px).
  EXPECT_EQ(wide.metrics.originX, plainTurned.metrics.originX + 14);
  // At 16 px the turned origin is (-13, 15), so the shift gives (1, 13), the same origin as the
  // upright glyph's.
  EXPECT_EQ(wide.metrics.originY, plainTurned.metrics.originY - 2);
  EXPECT_EQ(wide.metrics.cellIncX, 16);
  // Shows that the fake glyph differs from its own quarter turn; otherwise the bitmap comparison
  // above would prove nothing.
  EXPECT_NE(wide.bitmap, plainWide.bitmap);
  EXPECT_EQ(narrow.bitmap, plainNarrow.bitmap);
  EXPECT_EQ(narrow.metrics.originX, plainNarrow.metrics.originX);
}

TEST_F(FakeFonts, TheRequestIsKeptCutAndClamped) {
  struct Case {
    const char* name;
    std::string face;
    // Zero means the default height and a negative height counts by its magnitude. INT32_MIN has
    // no positive counterpart in 32 bits, so it must end at the maximum without a plain negation.
    int32_t height, weight;
    // At most 31 bytes of the name are kept, and a two-byte character that would straddle the
    // limit is dropped whole: 30 + 2 bytes leave 30.
    std::string keptFace;
    int32_t keptHeight, keptWeight;
  };
  const std::string thirty(30, 'a');
  const Case cases[] = {
      {"31 bytes kept", thirty + "b", 16, 400, thirty + "b", 16, 400},
      // "漢" would need bytes 31 and 32: cut before it, not inside it.
      {"two-byte character at the limit", thirty + "\x8A\xBF", 16, 400, thirty, 16, 400},
      {"long face", std::string(300, 'x'), 16, 400, std::string(31, 'x'), 16, 400},
      {"NUL ends the name", std::string("ab\0cd", 5), 16, 400, "ab", 16, 400},
      {"huge height", "f", 100000, 400, "f", plat::kMaxFontHeight, 400},
      {"height 0", "f", 0, 400, "f", plat::kDefaultFontHeight, 400},
      {"negative height", "f", -20, 400, "f", 20, 400},
      {"most negative height", "f", INT32_MIN, 400, "f", plat::kMaxFontHeight, 400},
      {"weight above 900", "f", 16, 5000, "f", 16, 900},
      {"negative weight", "f", 16, -1, "f", 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FontHandle font = Make(c.face, c.height, c.weight);
    LogicalFont kept;
    // The kept values are read by handle, so the font need not be selected.
    ASSERT_TRUE(plat::GetLogicalFont(font, &kept));
    EXPECT_EQ(kept.face, c.keptFace);
    EXPECT_EQ(kept.height, c.keptHeight);
    EXPECT_EQ(kept.weight, c.keptWeight);
  }
}

TEST_F(FakeFonts, AHugeHeightNeverReachesTheRasteriser) {
  plat::SelectFont(Make("face", 1 << 20));
  plat::FontMetrics metrics;
  ASSERT_TRUE(plat::GetFontMetrics(&metrics));
  EXPECT_EQ(metrics.height, plat::kMaxFontHeight);
  // The full-width box is two less than the height, as 14 is at 16, so its width shows the height
  // that was really used for rendering.
  EXPECT_EQ(Query(0x8ABF).metrics.boxWidth, uint32_t(plat::kMaxFontHeight - 2));
}

TEST_F(FakeFonts, SelectionHandsBackThePreviousFont) {
  const FontHandle stock = plat::StockFont();
  ASSERT_NE(stock, plat::kNoFont);
  EXPECT_EQ(plat::SelectedFont(), stock);
  const FontHandle a = Make("a", 16);
  const FontHandle b = Make("b", 20);
  EXPECT_EQ(plat::SelectFont(a), stock);
  EXPECT_EQ(plat::SelectFont(b), a);
  // Selecting the current font again hands back that same font.
  EXPECT_EQ(plat::SelectFont(b), b);
  // An unknown handle changes nothing.
  EXPECT_EQ(plat::SelectFont(9999), plat::kNoFont);
  // Some font is selected at this point, so kNoFont as an answer can only mean refusal.
  EXPECT_EQ(plat::SelectFont(plat::kNoFont), plat::kNoFont);
  EXPECT_EQ(plat::SelectedFont(), b);
  EXPECT_FALSE(plat::DeleteFont(stock));
  EXPECT_FALSE(plat::DeleteFont(9999));
}

TEST_F(FakeFonts, ASelectedFontIsFreedOnlyOnceNothingRefersToIt) {
  const FontHandle a = Make("a", 16);
  plat::SelectFont(a);
  // The creator and the selection each hold the font. Deleting gives up the creator's hold, and
  // the selection keeps it alive.
  EXPECT_TRUE(plat::DeleteFont(a));
  // Still selected and still drawing.
  EXPECT_EQ(plat::SelectedFont(), a);
  EXPECT_EQ(Query(0x8ABF).metrics.boxWidth, 14u);
  LogicalFont logical;
  EXPECT_TRUE(plat::GetLogicalFont(a, &logical));
  EXPECT_FALSE(plat::DeleteFont(a));  // the creator's hold is gone already
  // Selecting it again is refused: a deleted font can no longer be taken up.
  const FontHandle b = Make("b", 20);
  // Selecting another font drops the last hold on a, and its handle becomes unknown.
  plat::SelectFont(b);
  EXPECT_FALSE(plat::GetLogicalFont(a, &logical));
  EXPECT_EQ(plat::SelectFont(a), plat::kNoFont);
  EXPECT_EQ(plat::SelectedFont(), b);
  // A font that is not selected goes at once.
  const FontHandle c = Make("c", 24);
  EXPECT_TRUE(plat::DeleteFont(c));
  EXPECT_FALSE(plat::GetLogicalFont(c, &logical));
}

TEST_F(FakeFonts, ARepeatedQueryRendersNothing) {
  plat::SelectFont(Make("face", 16));
  // Later counts are compared with this one, so the test does not depend on where the counter
  // starts.
  const uint64_t before = plat::GlyphRenderCount();
  Query(0x8ABF);  // size and fill: one render
  EXPECT_EQ(plat::GlyphRenderCount(), before + 1);
  Query(0x8ABF);
  EXPECT_EQ(plat::GlyphRenderCount(), before + 1);
  // The turn is part of what identifies a cached glyph, so the other direction costs a render of
  // its own.
  Query(0x8ABF, GlyphTurn::QuarterTurn);
  EXPECT_EQ(plat::GlyphRenderCount(), before + 2);
  // An equal font shares the rendered glyphs; another height does not.
  plat::SelectFont(Make("face", 16));
  Query(0x8ABF);
  EXPECT_EQ(plat::GlyphRenderCount(), before + 2);
  plat::SelectFont(Make("face", 17));
  Query(0x8ABF);
  EXPECT_EQ(plat::GlyphRenderCount(), before + 3);
}

TEST_F(FakeFonts, TheCacheIsBounded) {
  plat::SelectFont(Make("face", 8));
  const uint64_t before = plat::GlyphRenderCount();
  // The range holds codes that are no characters too; they get the default glyph, and each code
  // still counts as one render.
  for (uint32_t code = 0x8800; code < 0x8800 + 5000; ++code) {
    ASSERT_NE(plat::QueryGlyph(code, GlyphTurn::Upright, nullptr, nullptr, 0), plat::kGlyphError);
  }
  EXPECT_EQ(plat::GlyphRenderCount(), before + 5000);
  plat::QueryGlyph(0x8800 + 4999, GlyphTurn::Upright, nullptr, nullptr, 0);  // recent: kept
  EXPECT_EQ(plat::GlyphRenderCount(), before + 5000);
  // A new render here shows that the cache holds fewer than 5000 glyphs.
  plat::QueryGlyph(0x8800, GlyphTurn::Upright, nullptr, nullptr, 0);  // oldest: dropped
  EXPECT_EQ(plat::GlyphRenderCount(), before + 5001);
}

TEST_F(FakeFonts, InjectedFailuresAnswerErrors) {
  plat::SelectFont(Make("face", 16));
  // Glyph and metrics queries draw on one count: the first two calls below use it up.
  plat::FailNextFontQueries(2);
  plat::FontMetrics metrics;
  EXPECT_EQ(plat::QueryGlyph('A', GlyphTurn::Upright, nullptr, nullptr, 0), plat::kGlyphError);
  EXPECT_FALSE(plat::GetFontMetrics(&metrics));
  // The same glyph now succeeds, so a failure is not remembered in the cache.
  EXPECT_NE(plat::QueryGlyph('A', GlyphTurn::Upright, nullptr, nullptr, 0), plat::kGlyphError);
  EXPECT_TRUE(plat::GetFontMetrics(&metrics));
}

TEST_F(FakeFonts, ResetMakesEarlierHandlesUnknown) {
  const FontHandle a = Make("a", 16);
  plat::ResetFontService(plat::FontBackendKind::Fake);
  LogicalFont logical;
  // The stock font made by the reset must not answer to the old handle either.
  EXPECT_FALSE(plat::GetLogicalFont(a, &logical));
  EXPECT_EQ(plat::SelectFont(a), plat::kNoFont);
  EXPECT_NE(plat::SelectedFont(), plat::kNoFont);
}

}  // namespace
