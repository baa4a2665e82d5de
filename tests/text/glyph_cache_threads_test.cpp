// The font layer shared by threads: a command thread making and freeing cache entries while
// another thread makes glyph sprites and records of its own, and a thread that holds
// SceneLock while it uses the cache (the lock order: SceneLock, then TextLock).
#include <atomic>
#include <thread>
#include <vector>

#include "graphics/sprite.h"
#include "tests/text/text_fixture.h"

namespace {

constexpr uint32_t kHiragana = 0x82A0;  // "あ"

class GlyphCacheThreadsTest : public FontFixture {};

TEST_F(GlyphCacheThreadsTest, CommandsAndLayoutsShareTheCache) {
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::thread command([&] {
    std::vector<int> ids;
    for (int i = 0; i < kRounds; ++i) {
      FontRecord record;
      TextLockGuard textLock;  // the font stays selected for the glyphs it makes
      if (!CreateDefaultFont(&record)) ++failures;
      const int id = CreateGlyphImage(&record, kHiragana + uint32_t(i % 5));
      if (id <= 0) ++failures;
      ids.push_back(id);
      if (i % 2 && FreeGlyphImage(ids[ids.size() - 2]) != 1) ++failures;
      ReleaseFontRecord(&record);
    }
  });
  std::thread layout([&] {
    for (int i = 0; i < kRounds; ++i) {
      FontRecord record;
      TextLockGuard textLock;
      if (!CreateDefaultFont(&record)) ++failures;
      Sprite* sprite = CreateGlyphSprite(&record, kHiragana + uint32_t(i % 5));
      if (!sprite || AlphaAt(sprite->image, 0, 0) != 255) ++failures;
      ReleaseSprite(&sprite);
      TextCharRecord measured;
      measured.code = 'A';
      if (!MeasureGlyph(&measured) || measured.advance != 8) ++failures;
      ReleaseFontRecord(&record);
    }
  });
  std::thread scene([&] {
    for (int i = 0; i < kRounds; ++i) {
      SceneLockGuard sceneLock(SceneLock);
      FontRecord record;
      if (!CreateDefaultFont(&record)) ++failures;
      FindGlyphImage(&record, kHiragana, nullptr, nullptr, nullptr);
      ReleaseFontRecord(&record);
    }
  });
  command.join();
  layout.join();
  scene.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(CountGlyphCacheEntries(), kRounds / 2);
}

}  // namespace
