// A fixture for tests of the font layer: the numbered locks, the fake font backend (whose
// figures fonts.h lists), an empty glyph cache and default font settings of 16 pixels, white
// text, no outline. Each test leaves the cache empty and the real backend in place.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/cpu_image.h"
#include "foundation/locks.h"
#include "foundation/system_ini.h"
#include "platform/fonts.h"
#include "text/font_record.h"
#include "text/glyph_cache.h"
#include "tests/support/image_fixtures.h"

class FontFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitThreadsAndLocks(), 1);
    plat::ResetFontService(plat::FontBackendKind::Fake);
    UseDefaults("Face", 16);
    InitGlyphCache();
  }
  void TearDown() override {
    InitGlyphCache();
    plat::FailNextFontQueries(0);
    plat::ResetFontService(plat::FontBackendKind::FreeType);
  }

  static void UseDefaults(const char* face, int32_t size, uint32_t outline = 0) {
    std::memset(gSettings.FontFace, 0, sizeof gSettings.FontFace);
    CopyTextField(gSettings.FontFace, face);
    gSettings.FontSize = size;
    gSettings.FontWeight = 400;
    gSettings.FontInnerColor = 0xFFFFFF;
    gSettings.FontOutlineColor = 0;
    gSettings.FontOutlineMask = outline;
  }

  // The cache entry with that id, or null.
  static GlyphCacheEntry* Entry(int id) {
    for (GlyphCacheEntry* e = GlyphCache.next; e; e = e->next)
      if (e->id == id) return e;
    return nullptr;
  }
};

inline uint32_t AlphaAt(const CpuImage* image, int32_t x, int32_t y) { return PixelOf(image, x, y) >> 24; }
