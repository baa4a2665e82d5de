// The glyph cache on the fake backend: entries and their images, lookups by font, ids, and
// glyph sprites that borrow cache images.
#include <set>

#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "tests/text/text_fixture.h"

namespace {

constexpr uint32_t kHiragana = 0x82A0;  // "あ"

class GlyphCacheTest : public FontFixture {};

TEST_F(GlyphCacheTest, AnEntryHoldsTheGlyphAndIsFoundByFontAndCode) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  const int id = CreateGlyphImage(&record, kHiragana);
  ASSERT_GE(id, kMinGlyphId);
  ASSERT_LE(id, kMaxGlyphId);
  const GlyphCacheEntry* entry = Entry(id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->previous, &GlyphCache);
  EXPECT_EQ(entry->fontKey, FontKey(&record));
  EXPECT_EQ(entry->image->width, 16);
  EXPECT_EQ(entry->image->height, 14);
  EXPECT_EQ(AlphaAt(entry->image, 0, 0), 255u);
  EXPECT_EQ(entry->textMetrics.height, 16);

  const uint8_t* bitmap = nullptr;
  plat::GlyphMetrics metrics;
  plat::FontMetrics font;
  ASSERT_EQ(FindGlyphImage(&record, kHiragana, &bitmap, &metrics, &font), 1);
  EXPECT_EQ(bitmap, entry->bitmap.data());
  EXPECT_EQ(bitmap[4 * 16 + 10], 3) << "alpha values, rows of the pitch";
  EXPECT_EQ(metrics.boxHeight, 14u);
  EXPECT_EQ(font.ascent, 14);
  EXPECT_EQ(FindGlyphImage(&record, kHiragana, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(FindGlyphImage(&record, 'A', &bitmap, nullptr, nullptr), 0);
  EXPECT_EQ(FindGlyphImage(nullptr, kHiragana, &bitmap, nullptr, nullptr), 0);
  EXPECT_EQ(CreateGlyphImage(nullptr, kHiragana), 0);

  // A second entry goes to the tail.
  const int second = CreateGlyphImage(&record, 'A');
  ASSERT_GT(second, 0);
  EXPECT_NE(second, id);
  EXPECT_EQ(Entry(second)->previous, entry);
  EXPECT_EQ(CountGlyphCacheEntries(), 2);
  ReleaseFontRecord(&record);
}

TEST_F(GlyphCacheTest, AnOutlinedFontsImageHasRoomForTheOutline) {
  UseDefaults("Face", 16, OutlineMask);
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  const int id = CreateGlyphImage(&record, kHiragana);
  ASSERT_GT(id, 0);
  const CpuImage* image = Entry(id)->image;
  EXPECT_EQ(image->width, 20);
  EXPECT_EQ(image->height, 18);
  EXPECT_EQ(AlphaAt(image, 0, 0), 255u) << "the glyph sits at the top-left";
  EXPECT_EQ(AlphaAt(image, 13, 13), 255u);
  EXPECT_EQ(AlphaAt(image, 14, 14), 0u);
  Sprite* sprite = CreateGlyphSprite(&record, 'A');  // not cached: an image of its own
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->image->width, 12);
  EXPECT_EQ(sprite->image->height, 18);
  ReleaseSprite(&sprite);
  ReleaseFontRecord(&record);
}

TEST_F(GlyphCacheTest, FreeingRefusesTheHeadAndUnknownIds) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  const int id = CreateGlyphImage(&record, kHiragana);
  ASSERT_GT(id, 0);
  EXPECT_EQ(FreeGlyphImage(-1), 0);
  EXPECT_EQ(GlyphCache.id, -1);
  EXPECT_EQ(GlyphCache.next, Entry(id));
  EXPECT_EQ(FreeGlyphImage(0), 0);
  EXPECT_EQ(FreeGlyphImage(id), 1);
  EXPECT_EQ(FreeGlyphImage(id), 0);
  EXPECT_EQ(GlyphCache.next, nullptr);
  EXPECT_EQ(FindGlyphImage(&record, kHiragana, nullptr, nullptr, nullptr), 0);
  ReleaseFontRecord(&record);
}

// Ids stay distinct and inside their range even when the clock and the time stand still, so
// every seed of the id search is nearly the same.
TEST_F(GlyphCacheTest, IdsAreDistinctWithAFrozenClock) {
  plat::UseFakeClock(true, 1000);
  plat::UseFakeTimeSeconds(true, 5);
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  std::set<int> ids;
  for (int i = 0; i < 600; ++i) {
    const int id = CreateGlyphImage(&record, 'A');
    ASSERT_GE(id, kMinGlyphId);
    ASSERT_LE(id, kMaxGlyphId);
    EXPECT_TRUE(ids.insert(id).second) << id;
    // Free some, so that later ids may take their place again.
    if (i % 3 == 0) {
      ASSERT_EQ(FreeGlyphImage(id), 1);
      ids.erase(id);
    }
  }
  EXPECT_EQ(CountGlyphCacheEntries(), int(ids.size()));
  ReleaseFontRecord(&record);
  plat::UseFakeTimeSeconds(false);
  plat::UseFakeClock(false);
}

TEST_F(GlyphCacheTest, FontsWithEqualKeysDoNotShareGlyphs) {
  // "AD" and "BC": equal lengths and byte sums, so equal keys.
  FontRecord a, b;
  ASSERT_EQ(CreateDefaultFont(&a), 1);
  ASSERT_EQ(SetFontStyle(&a, "AD", 16, 400, 0, 0, 0), 1);
  const int id = CreateGlyphImage(&a, kHiragana);
  ASSERT_GT(id, 0);
  ASSERT_EQ(CreateDefaultFont(&b), 1);
  ASSERT_EQ(SetFontStyle(&b, "BC", 16, 400, 0, 0, 0), 1);
  ASSERT_EQ(FontKey(&a), FontKey(&b));
  EXPECT_EQ(FindGlyphImage(&b, kHiragana, nullptr, nullptr, nullptr), 0);
  Sprite* sprite = CreateGlyphSprite(&b, kHiragana);
  ASSERT_NE(sprite, nullptr);
  EXPECT_NE(sprite->image, Entry(id)->image);
  ReleaseSprite(&sprite);
  // A colour is part of the style as well.
  FontRecord white = a;
  white.color = 0xFF0000;
  EXPECT_EQ(FindGlyphImage(&white, kHiragana, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(FindGlyphImage(&a, kHiragana, nullptr, nullptr, nullptr), 1);
  ReleaseFontRecord(&a);
  ReleaseFontRecord(&b);
}

TEST_F(GlyphCacheTest, ABorrowedImageOutlivesItsEntry) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  const int id = CreateGlyphImage(&record, kHiragana);
  ASSERT_GT(id, 0);
  CpuImage* cached = Entry(id)->image;
  Sprite* first = CreateGlyphSprite(&record, kHiragana);
  Sprite* second = CreateGlyphSprite(&record, kHiragana);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->image, cached);
  EXPECT_EQ(second->image, cached);
  ASSERT_NE(first->geometry, nullptr);
  EXPECT_EQ(first->geometry->vertexCount, 0);

  // The entry goes while the sprites still show its image: a layout keeps stamping it.
  ASSERT_EQ(FreeGlyphImage(id), 1);
  CpuImage* canvas = CreateImage(16, 14, 0, 0);
  ASSERT_EQ(BlitImage(canvas, first->image, 0, 0), 1);
  EXPECT_EQ(AlphaAt(canvas, 0, 0), 255u);
  ReleaseSprite(&first);
  DestroyImage(&canvas);
  EXPECT_EQ(AlphaAt(second->image, 10, 4), 3u);
  ReleaseSprite(&second);  // the last holder frees the image
  ReleaseFontRecord(&record);
}

TEST_F(GlyphCacheTest, InitEmptiesTheCacheAndForgetsTheCurrentFont) {
  FontRecord record;
  ASSERT_EQ(CreateDefaultFont(&record), 1);
  ASSERT_GT(CreateGlyphImage(&record, kHiragana), 0);
  ASSERT_GT(CreateGlyphImage(&record, 'A'), 0);
  ASSERT_EQ(InitGlyphCache(), 1);
  EXPECT_EQ(CountGlyphCacheEntries(), 0);
  EXPECT_EQ(GlyphCache.id, -1);
  EXPECT_EQ(CurrentFont.logFont.height, 0);
  FontRecord next;
  ASSERT_EQ(CreateDefaultFont(&next), 1);
  EXPECT_NE(next.font, plat::kNoFont);
  ReleaseFontRecord(&record);
  ReleaseFontRecord(&next);
}

}  // namespace
