// Font records and the rasteriser on the fake backend: font reuse, the cache key, grey levels
// to alpha, spaces, the bar fill, turned pairs, large glyphs and the retry rule.
#include <string>

#include "tests/text/text_fixture.h"

namespace {

constexpr uint32_t kMarker = 0x12345678;  // what a pixel holds when nothing was drawn on it
constexpr uint32_t kHiragana = 0x82A0;    // "あ"

// A target whose every pixel is kMarker.
CpuImage* MarkedImage(int32_t width, int32_t height) { return CreateImage(width, height, 0x345678, 0x12); }

class FontRecordTest : public FontFixture {};

// The order of the calls is the test: whether a default record gets a font of its own depends on
// what the records before it left selected, so steps cannot be moved or dropped on their own.
TEST_F(FontRecordTest, DefaultFontsAreReusedUntilAnotherFontIsSelected) {
  FontRecord first, second, styled, afterStyle, reset, afterReset;
  ASSERT_EQ(CreateDefaultFont(&first), 1);
  EXPECT_EQ(first.valid, 1u);
  EXPECT_NE(first.font, plat::kNoFont);
  EXPECT_EQ(plat::SelectedFont(), first.font);
  EXPECT_NE(first.glyphBuffer, nullptr);
  EXPECT_EQ(CurrentFont.valid, 0u);

  // Same defaults: the selected font serves, no font of its own.
  ASSERT_EQ(CreateDefaultFont(&second), 1);
  EXPECT_EQ(second.font, plat::kNoFont);
  EXPECT_EQ(second.previousFont, plat::kNoFont);
  EXPECT_EQ(plat::SelectedFont(), first.font);

  // styled starts as a default record and then selects a different font. The default font is no
  // longer the selected one, so afterStyle has to create its own.
  ASSERT_EQ(CreateDefaultFont(&styled), 1);
  ASSERT_EQ(SetFontStyle(&styled, "Other", 24, 700, 1, 0, 0), 1);
  EXPECT_EQ(plat::SelectedFont(), styled.font);
  ASSERT_EQ(CreateDefaultFont(&afterStyle), 1);
  EXPECT_NE(afterStyle.font, plat::kNoFont);
  EXPECT_EQ(plat::SelectedFont(), afterStyle.font);

  // afterStyle has just selected a default font, yet afterReset must still get a new one:
  // ResetFontToDefault ends the reuse even though the style it sets is the default.
  ASSERT_EQ(CreateDefaultFont(&reset), 1);
  ASSERT_EQ(ResetFontToDefault(&reset), 1);
  ASSERT_EQ(CreateDefaultFont(&afterReset), 1);
  EXPECT_NE(afterReset.font, plat::kNoFont);

  // Putting a record's font back out of the selection also forgets CurrentFont, so the next
  // default record cannot take the font now selected for the default one.
  FontRecord again;
  ASSERT_EQ(DeleteFontObject(&afterReset), 1);
  ASSERT_EQ(CreateDefaultFont(&again), 1);
  EXPECT_NE(again.font, plat::kNoFont);

  // second has no font of its own, and its release must succeed all the same.
  for (FontRecord* r : {&first, &second, &styled, &afterStyle, &reset, &afterReset, &again})
    EXPECT_EQ(ReleaseFontRecord(r), 1);
  EXPECT_EQ(first.glyphBuffer, nullptr);
}

TEST_F(FontRecordTest, RefusalsChangeNothing) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  const plat::FontHandle font = record.font;
  EXPECT_EQ(SetFontStyle(&record, "", 20, 400, 0, 0, 0), 0);
  EXPECT_EQ(SetFontStyle(&record, nullptr, 20, 400, 0, 0, 0), 0);
  EXPECT_EQ(record.font, font);
  // 16 is the height the record got from the defaults; the refused calls asked for 20, so a partly
  // applied style would show here.
  EXPECT_EQ(record.logFont.height, 16);
  for (auto call : {CreateDefaultFont, ResetFontToDefault, DeleteFontObject, ReleaseFontRecord})
    EXPECT_EQ(call(nullptr), 0);
  EXPECT_EQ(SetFontStyle(nullptr, "Face", 20, 400, 0, 0, 0), 0);
  EXPECT_EQ(FontKey(nullptr), 0u);
  ReleaseFontRecord(&record);
}

TEST_F(FontRecordTest, TheDefaultFaceIsCutToItsFieldOnACharacterBoundary) {
  struct Case {
    const char* name;
    std::string face;
    size_t kept;
  };
  // At most 31 bytes are kept. In the second case the pair takes bytes 30 and 31 counted from 0,
  // so it would need 32 bytes and is dropped whole, leaving 30. In the third it takes bytes 29 and
  // 30 and just fits.
  const Case cases[] = {
      {"ascii", std::string(40, 'a'), 31},
      {"a two-byte character across the limit", std::string(30, 'a') + "\x82\xA0" + "bbbb", 30},
      {"a two-byte character ending at the limit", std::string(29, 'a') + "\x82\xA0" + "bb", 31},
  };
  for (const Case& c : cases) {
    UseDefaults(c.face.c_str(), 16);
    FontRecord record;
    ASSERT_EQ(CreateDefaultFont(&record), 1) << c.name;
    EXPECT_EQ(std::string(record.logFont.faceName), c.face.substr(0, c.kept)) << c.name;
    ReleaseFontRecord(&record);
    // SetFontStyle cuts the same way.
    ASSERT_EQ(SetFontStyle(&record, c.face.c_str(), 16, 400, 0, 0, 0), 1) << c.name;
    EXPECT_EQ(std::string(record.logFont.faceName), c.face.substr(0, c.kept)) << c.name;
    DeleteFontObject(&record);
  }
}

TEST_F(FontRecordTest, FontKeyArithmetic) {
  struct Case {
    const char* name;
    const char* face;
    int32_t height, weight;
    uint8_t italic, underline, strikeOut;
    uint32_t flags, color, outlineColor;
    uint32_t key;
  };
  // The key is (face length + 1) x (S + sum of the face bytes), where S is the weighted sum of the
  // other fields plus 1. Height 16 and weight 400 give S = 128 + 2800 + 1 = 2929, so "AB" gives 3
  // x (2929 + 65 + 66) = 9180. With signed bytes 0x82 would count as -126. In the last case -8 - 2
  // + 1 wraps to 0xFFFFFFF7.
  const Case cases[] = {
      {"empty face: the key is S", "", 16, 400, 0, 0, 0, 0, 0, 0, 8 * 16 + 7 * 400 + 1},
      {"every term", "", 1, 1, 1, 1, 1, 1, 1, 1, 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1 + 1},
      {"face length and bytes", "AB", 16, 400, 0, 0, 0, 0, 0, 0, 3 * (2929 + 65 + 66)},
      {"unsigned face bytes", "\x82\xA0", 0, 0, 0, 0, 0, 0, 0, 0, 3 * (1 + 0x82 + 0xA0)},
      {"wraps around", "", -1, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 0xFFFFFFF8u + 0xFFFFFFFEu + 1},
  };
  for (const Case& c : cases) {
    // No font is created here: the key is computed from the record's fields alone, so they can be
    // filled in by hand.
    FontRecord r;
    CopyTextField(r.logFont.faceName, c.face);
    r.logFont.height = c.height;
    r.logFont.weight = c.weight;
    r.logFont.italic = c.italic;
    r.logFont.underline = c.underline;
    r.logFont.strikeOut = c.strikeOut;
    r.effectFlags = c.flags;
    r.color = c.color;
    r.outlineColor = c.outlineColor;
    EXPECT_EQ(FontKey(&r), c.key) << c.name;
  }
}

// The fake glyph of a two-byte character at 16 pixels is a 14 x 14 box, border level 64,
// inside level (row x 14 + column) % 65.
TEST_F(FontRecordTest, GreyLevelsBecomeAlphaAndLevelZeroLeavesThePixel) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  // Set after the record was created, so the colour must be read when the glyph is drawn. Its top
  // byte is 0, which leaves the alpha in the results to come from the glyph alone.
  record.color = 0x00ABCDEF;
  CpuImage* image = MarkedImage(16, 14);
  plat::GlyphMetrics metrics;
  ASSERT_EQ(RasterizeGlyph(&record, &metrics, image, kHiragana), 1);
  struct Case {
    const char* name;
    int32_t x, y;
    uint32_t pixel;
  };
  // For levels 1 to 64 the expected alpha is 4 x level - 1: level 2 gives 7, level 63 gives 251
  // and level 64 gives 255. Level 0 would give -1, so it is a case of its own and the pixel keeps
  // what it held. The box is 14 wide but its rows are 16 bytes apart, so columns 14 and 15 are
  // padding.
  const Case cases[] = {
      {"level 64 gives 255", 0, 0, 0xFFABCDEF},
      {"level 1 gives 3", 10, 4, 0x03ABCDEF},   // 4 x 14 + 10 = 66
      {"level 0 untouched", 9, 4, kMarker},     // 65
      {"level 2 gives 7", 11, 4, 0x07ABCDEF},
      {"level 63 gives 251", 7, 4, 0xFBABCDEF},  // 63
      {"pitch padding untouched", 14, 0, kMarker},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelOf(image, c.x, c.y), c.pixel) << c.name;
  // The glyph buffer keeps the alpha values, rows of the pitch.
  EXPECT_EQ(record.glyphBuffer[4 * 16 + 10], 3);
  EXPECT_EQ(record.glyphBuffer[0], 255);
  EXPECT_EQ(metrics.boxWidth, 14u);
  EXPECT_EQ(metrics.boxHeight, 14u);
  // The advance is the full 16 pixels, two more than the inked box.
  EXPECT_EQ(metrics.cellIncX, 16);

  // Nothing is written outside a smaller target.
  CpuImage* small = MarkedImage(4, 3);
  ASSERT_EQ(RasterizeGlyph(&record, nullptr, small, kHiragana), 1);
  // The last pixel of the 4 x 3 target: 2 x 14 + 3 = 31, and 4 x 31 - 1 = 123 = 0x7B.
  EXPECT_EQ(PixelOf(small, 3, 2), 0x7BABCDEFu);  // level 31
  // Row 3 lies just below the picture. Reading it relies on the image's storage having a row
  // beyond its height, where an overrun would land.
  EXPECT_EQ(PixelOf(small, 0, 3), kMarker) << "spare row";
  DestroyImage(&small);
  DestroyImage(&image);
  ReleaseFontRecord(&record);
}

TEST_F(FontRecordTest, SpacesDrawNothingAndMeasureAdvanceByHeight) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  CpuImage* image = MarkedImage(16, 16);
  struct Case {
    uint32_t code;
    int32_t width;
  };
  for (const Case& c : {Case{CodeSpace, 8}, Case{CodeFullWidthSpace, 16}}) {
    plat::GlyphMetrics metrics;
    // 77 is a width that no glyph has at this size, so any write to the metrics would be noticed.
    metrics.boxWidth = 77;
    EXPECT_EQ(RasterizeGlyph(&record, &metrics, image, c.code), 1);
    EXPECT_EQ(metrics.boxWidth, 77u) << "metrics untouched";
    int32_t width = 0, rows = 0;
    ASSERT_EQ(GetGlyphCellSize(c.code, &width, &rows), 1);
    EXPECT_EQ(width, c.width) << c.code;
    EXPECT_EQ(rows, 16) << c.code;
    // MeasureGlyph and GetGlyphCellSize are given no font record: they answer for the font in use,
    // here the one CreateDefaultFont selected.
    TextCharRecord measured;
    measured.code = c.code;
    ASSERT_EQ(MeasureGlyph(&measured), 1);
    EXPECT_EQ(measured.advance, c.width);
    EXPECT_EQ(measured.cellHeight, 16);
  }
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(PixelOf(image, x, y), kMarker);
  DestroyImage(&image);
  ReleaseFontRecord(&record);
}

TEST_F(FontRecordTest, TheBarFillsTheTwoPixelsLeftOfItsThirdInkedPixel) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  CpuImage* bar = MarkedImage(16, 14);
  CpuImage* plain = MarkedImage(16, 14);
  ASSERT_EQ(RasterizeGlyph(&record, nullptr, bar, CodeHorizontalBar), 1);
  // Read before the next call, because drawing the plain glyph with the same record overwrites
  // this buffer.
  const uint8_t bufferLeft = record.glyphBuffer[1 * 16 + 0];
  ASSERT_EQ(RasterizeGlyph(&record, nullptr, plain, kHiragana), 1);
  // Row 1: levels 64, 15, 16, ...: the third inked pixel (alpha 63) is copied to its left.
  EXPECT_EQ(AlphaAt(bar, 0, 1), 63u);
  EXPECT_EQ(AlphaAt(bar, 1, 1), 63u);
  EXPECT_EQ(AlphaAt(plain, 0, 1), 255u);
  EXPECT_EQ(AlphaAt(plain, 1, 1), 59u);
  EXPECT_EQ(bufferLeft, 255) << "the glyph buffer keeps its own value";
  // Row 4 has a level-0 pixel at column 9 but its first three inked pixels at 0..2 as well.
  EXPECT_EQ(AlphaAt(bar, 0, 4), AlphaAt(bar, 2, 4));
  // Past the third column both glyphs must be equal. The gap at column 9 does not start the count
  // again, so the fill happens once in the row.
  for (int32_t x = 3; x < 16; ++x) EXPECT_EQ(PixelOf(bar, x, 4), PixelOf(plain, x, 4)) << x;
  DestroyImage(&bar);
  DestroyImage(&plain);
  ReleaseFontRecord(&record);
}

// A turned '!' at height h is h/2 - 2 rows high and h - 2 wide (pitch h).
TEST_F(FontRecordTest, PairsDrawTurnedWithTheirGap) {
  struct Case {
    const char* name;
    int32_t size;
    uint32_t code;
    int32_t gap;
  };
  // The gap is the number of blank rows between the two glyphs, and it depends on the pair as well
  // as the size. At 24 pixels each glyph has 10 rows and the cell 2 x 10 + 8 = 28: "!!" inks rows
  // 0 to 9 and 16 to 25, while "?!" has its lower glyph at rows 12 to 21.
  const Case cases[] = {
      {"!! at 40", 40, PairBangBang, 12},
      {"!! at 24", 24, PairBangBang, 6},
      {"!? at 32", 32, PairBangQuestion, 7},
      {"?! at 24", 24, PairQuestionBang, 2},
      {"?? at 40", 40, PairQuestionQuestion, 2},
  };
  for (const Case& c : cases) {
    UseDefaults("Face", c.size);
    FontRecord record;
    ASSERT_EQ(CreateDefaultFont(&record), 1) << c.name;
    const int32_t glyphRows = c.size / 2 - 2;
    int32_t width = 0, rows = 0;
    ASSERT_EQ(GetGlyphCellSize(c.code, &width, &rows), 1);
    EXPECT_EQ(width, c.size) << c.name;
    EXPECT_EQ(rows, 2 * glyphRows + 8) << c.name;
    // The ground has alpha 0, so any alpha found later comes from a glyph.
    CpuImage* image = CreateImage(width, rows, 0, 0);
    plat::GlyphMetrics metrics;
    ASSERT_EQ(RasterizeGlyph(&record, &metrics, image, c.code), 1) << c.name;
    // The metrics describe a single glyph of the pair, not the cell that holds both.
    EXPECT_EQ(metrics.boxHeight, uint32_t(glyphRows)) << c.name;
    auto rowInked = [&](int32_t y) {
      for (int32_t x = 0; x < width; ++x)
        if (AlphaAt(image, x, y)) return true;
      return false;
    };
    const int32_t lowerTop = glyphRows + c.gap;
    // The lower glyph may reach past the cell: "!!" at 40 has 18 rows per glyph and a cell of 44,
    // so the lower one starts at row 30 and would end before row 48. Its last four rows are cut
    // off, and the loop checks rows 30 to 43.
    for (int32_t y = 0; y < rows; ++y) {
      const bool expected = y < glyphRows || (y >= lowerTop && y < lowerTop + glyphRows);
      EXPECT_EQ(rowInked(y), expected) << c.name << " row " << y;
    }
    // A '?' starts one column in, a '!' at column 0.
    const int32_t upperColumn = (c.code & 0xFFFF) == '?' ? 1 : 0;
    // The low 16 bits of a pair's code name the upper glyph, which is why they decide the column
    // looked at in row 0.
    EXPECT_EQ(AlphaAt(image, upperColumn, 0), 255u) << c.name;
    if (upperColumn) EXPECT_EQ(AlphaAt(image, 0, 0), 0u) << c.name;
    DestroyImage(&image);
    ReleaseFontRecord(&record);
  }
}

TEST_F(FontRecordTest, MeasuringFollowsTheGlyphAndTheFont) {
  struct Case {
    const char* name;
    uint32_t code;
    TextCharRecord expected;
  };
  // 16 pixels: ascent 14; two-byte box 14 x 14 at origin (1, 13); single-byte box 6 x 14.
  const Case cases[] = {
      {"two-byte", kHiragana, {kHiragana, 1, 1, 16, 14, 16, 0, 16, nullptr}},
      {"single byte", 'A', {'A', 1, 1, 8, 14, 8, 0, 16, nullptr}},
      {"space keeps the box rows", CodeSpace, {CodeSpace, 0, 14, 4, 1, 8, 0, 16, nullptr}},
      // Turned '!' and '?': 14 wide (pitch 16), 6 rows; the cell is both glyphs.
      {"pair", PairBangQuestion, {PairBangQuestion, 0, 2, 16, 12, 16, -8, 18, nullptr}},
  };
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  for (const Case& c : cases) {
    TextCharRecord m;
    // The code is the one input; the call fills in the fields compared below. The trailing null in
    // the expected records is there to complete them and is not compared.
    m.code = c.code;
    ASSERT_EQ(MeasureGlyph(&m), 1) << c.name;
    EXPECT_EQ(m.glyphX, c.expected.glyphX) << c.name;
    EXPECT_EQ(m.glyphY, c.expected.glyphY) << c.name;
    EXPECT_EQ(m.pitch, c.expected.pitch) << c.name;
    EXPECT_EQ(m.rows, c.expected.rows) << c.name;
    EXPECT_EQ(m.advance, c.expected.advance) << c.name;
    EXPECT_EQ(m.verticalAdvance, c.expected.verticalAdvance) << c.name;
    EXPECT_EQ(m.cellHeight, c.expected.cellHeight) << c.name;
  }
  EXPECT_EQ(MeasureGlyph(nullptr), 0);
  ReleaseFontRecord(&record);
}

TEST_F(FontRecordTest, AGlyphLargerThanTheFirstBufferIsDrawnWhole) {
  UseDefaults("Face", 80);  // a 78 x 78 box: 80 x 78 = 6240 bytes of bitmap
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  int32_t width = 0, rows = 0;
  ASSERT_EQ(GetGlyphCellSize(kHiragana, &width, &rows), 1);
  ASSERT_EQ(rows, 78);
  CpuImage* image = CreateImage(width, rows, 0, 0);
  ASSERT_EQ(RasterizeGlyph(&record, nullptr, image, kHiragana), 1);
  // Row 77 is the last one, and both of its corners are border pixels at full level. A bitmap cut
  // short by a buffer that had not grown would lack them.
  EXPECT_EQ(AlphaAt(image, 0, 77), 255u);
  EXPECT_EQ(AlphaAt(image, 77, 77), 255u);
  EXPECT_GE(record.glyphBufferSize, 6240u);
  DestroyImage(&image);

  // The cache entry's bitmap holds the whole glyph too.
  const int id = CreateGlyphImage(&record, kHiragana);
  ASSERT_GT(id, 0);
  const uint8_t* bitmap = nullptr;
  plat::GlyphMetrics metrics;
  ASSERT_EQ(FindGlyphImage(&record, kHiragana, &bitmap, &metrics, nullptr), 1);
  EXPECT_EQ(metrics.boxHeight, 78u);
  // The last box pixel is byte 77 x 80 + 77 = 6237: rows are 80 bytes apart although the box is 78
  // wide. bitmap points into the cache entry, so the test does not free it.
  EXPECT_EQ(bitmap[77 * 80 + 77], 255);
  ReleaseFontRecord(&record);
}

TEST_F(FontRecordTest, AFailingQueryIsAskedAThousandTimesMore) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  CpuImage* image = CreateImage(16, 14, 0, 0);
  // One first try and 1000 more make 1001 queries. With 1000 failures the last query succeeds and
  // the glyph is drawn; with 1001 none is left and the call gives up.
  plat::FailNextFontQueries(1000);
  EXPECT_EQ(RasterizeGlyph(&record, nullptr, image, kHiragana), 1);
  EXPECT_EQ(AlphaAt(image, 0, 0), 255u);
  int32_t width = 0, rows = 0;
  plat::FailNextFontQueries(1001);
  EXPECT_EQ(RasterizeGlyph(&record, nullptr, image, kHiragana), 0);
  // Set again before each call, since the call before has used up its 1001 failures.
  plat::FailNextFontQueries(1001);
  EXPECT_EQ(GetGlyphCellSize(kHiragana, &width, &rows), 0);
  TextCharRecord m;
  m.code = kHiragana;
  plat::FailNextFontQueries(1001);
  EXPECT_EQ(MeasureGlyph(&m), 0);
  plat::FailNextFontQueries(1001);
  // A failed query gives -1 here, unlike the 0 of the calls above, and the count that follows
  // shows that no half-made entry stays in the cache.
  EXPECT_EQ(CreateGlyphImage(&record, kHiragana), -1);
  EXPECT_EQ(CountGlyphCacheEntries(), 0);
  // Clears what is left of the failures, so that none reaches a later query if a call stopped
  // asking early.
  plat::FailNextFontQueries(0);
  DestroyImage(&image);
  ReleaseFontRecord(&record);
}

}  // namespace
