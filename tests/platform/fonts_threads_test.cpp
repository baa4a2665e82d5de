// The font service used from several threads at once: fonts made, selected, queried and
// deleted while other threads do the same, over one cache.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/fonts.h"

namespace {

TEST(FontThreads, SelectionQueriesAndDeletionInterleaveSafely) {
  plat::ResetFontService(plat::FontBackendKind::Fake);
  std::atomic<int> errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &errors] {
      for (int i = 0; i < 300; ++i) {
        plat::LogicalFont logical;
        logical.face = t % 2 ? "@face" : "face";
        logical.height = 8 + (i + t) % 24;
        const plat::FontHandle font = plat::CreateFont(logical);
        const plat::FontHandle previous = plat::SelectFont(font);
        // Another thread may have selected something else by now; whatever is selected
        // answers the query in one piece.
        uint8_t buffer[32 * 32];
        const uint32_t code = 0x8800 + uint32_t(i % 50);
        for (plat::GlyphTurn turn : {plat::GlyphTurn::Upright, plat::GlyphTurn::QuarterTurn}) {
          plat::GlyphMetrics metrics;
          const uint32_t size = plat::QueryGlyph(code, turn, &metrics, buffer, sizeof buffer);
          if (size == plat::kGlyphError ||
              size != plat::GlyphPitch(metrics.boxWidth) * metrics.boxHeight) {
            ++errors;
          }
        }
        plat::SelectFont(previous);  // may be gone already: then refused, harmlessly
        plat::DeleteFont(font);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(errors.load(), 0);
  plat::ResetFontService(plat::FontBackendKind::FreeType);
}

}  // namespace
