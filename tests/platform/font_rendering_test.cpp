// The font service on the real backend with the IPA fonts: the query contract, face matching
// with the cell rule, vertical faces, synthesis and rendered glyphs against expected ones.
//
// The expected glyphs are grey maps in tests/platform/glyphs (plain PGM, levels 0..64, the
// metrics in the comment line). TVS_WRITE_GLYPHS=1 rewrites them from this machine's output,
// to be looked at before they are committed.
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using plat::FontHandle;
using plat::LogicalFont;
using plat::GlyphMetrics;
using plat::GlyphTurn;

// "ＭＳ Ｐゴシック", the settings' default face.
const std::string kDefaultFace = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

class RealFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetFontService(plat::FontBackendKind::FreeType);
    const FontHandle probe = Make(kDefaultFace, 16);
    if (plat::ResolvedFaceName(probe) != "IPAPGothic") {
      GTEST_SKIP() << "the IPA fonts are not installed (Debian fonts-ipafont-gothic and "
                      "fonts-ipafont-mincho; scripts/deps installs them)";
    }
  }

  static FontHandle Make(const std::string& face, int32_t height, int32_t weight = 400,
                         bool italic = false) {
    LogicalFont logical;
    logical.face = face;
    logical.height = height;
    logical.weight = weight;
    logical.italic = italic;
    return plat::CreateFont(logical);
  }
};

struct Glyph {
  uint32_t size = plat::kGlyphError;
  GlyphMetrics metrics;
  std::vector<uint8_t> bitmap;
  uint32_t Pitch() const { return plat::GlyphPitch(metrics.boxWidth); }
  uint32_t Rows() const { return size / Pitch(); }
  uint8_t At(uint32_t c, uint32_t r) const { return bitmap[r * Pitch() + c]; }
};

Glyph Query(uint32_t code, GlyphTurn turn = GlyphTurn::Upright) {
  Glyph g;
  g.size = plat::QueryGlyph(code, turn, &g.metrics, nullptr, 0);
  if (g.size == plat::kGlyphError) return g;
  g.bitmap.assign(g.size, 0);
  EXPECT_EQ(plat::QueryGlyph(code, turn, nullptr, g.bitmap.data(), g.size), g.size);
  return g;
}

TEST_F(RealFonts, TheQueryContract) {
  plat::SelectFont(Make(kDefaultFace, 16));
  struct Case {
    const char* name;
    uint32_t code;
    int32_t height;
    GlyphTurn turn;
    bool ink;
    int16_t incX, incY;
  };
  const Case cases[] = {
      {"kanji", 0x8ABF, 16, GlyphTurn::Upright, true, 16, 0},                // "漢"
      {"space", 0x20, 16, GlyphTurn::Upright, false, 0, 0},
      {"full-width space", 0x8140, 16, GlyphTurn::Upright, false, 16, 0},
      {"half-width katakana", 0xB1, 16, GlyphTurn::Upright, true, 8, 0},    // "ｱ"
      {"no character: the default glyph", 0x8120, 16, GlyphTurn::Upright, true, 16, 0},
      {"70 px kanji", 0x9F54, 70, GlyphTurn::Upright, true, 70, 0},         // "鬱"
      {"quarter turn", 0x8ABF, 16, GlyphTurn::QuarterTurn, true, 0, -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SelectFont(Make(kDefaultFace, c.height));
    const Glyph g = Query(c.code, c.turn);
    ASSERT_NE(g.size, plat::kGlyphError);
    EXPECT_GE(g.metrics.boxWidth, 1u);
    EXPECT_GE(g.metrics.boxHeight, 1u);
    if (c.code == 0x20) {
      EXPECT_GT(g.metrics.cellIncX, 0);  // a proportional space: any width
    } else {
      EXPECT_EQ(g.metrics.cellIncX, c.incX);
    }
    EXPECT_EQ(g.metrics.cellIncY, c.incY);
    if (!c.ink) {
      EXPECT_EQ(g.size, 0u);
      EXPECT_EQ(g.metrics.boxWidth, 1u);
      EXPECT_EQ(g.metrics.boxHeight, 1u);
      continue;
    }
    EXPECT_EQ(g.size, g.Pitch() * g.metrics.boxHeight);
    uint8_t darkest = 0;
    for (uint8_t level : g.bitmap) darkest = std::max(darkest, level);
    EXPECT_EQ(darkest, 64);
    // The box lies within the cell: at most the height above the baseline.
    EXPECT_LE(g.metrics.originY, c.height);
  }
  plat::SelectFont(Make(kDefaultFace, 70));
  EXPECT_GT(Query(0x9F54).size, 4096u);
}

TEST_F(RealFonts, FacesAreMatchedThroughTheAliasTable) {
  struct Case {
    const char* name;
    std::string face;
    const char* family;  // null: whatever fontconfig substitutes
  };
  const Case cases[] = {
      {"default face in Shift-JIS", kDefaultFace, "IPAPGothic"},
      {"default face in English", "MS PGothic", "IPAPGothic"},
      {"English in another case", "ms pgothic", "IPAPGothic"},
      {"vertical default face", "@" + kDefaultFace, "IPAPGothic"},
      // "ＭＳ ゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝"
      {"fixed-pitch Gothic", "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "IPAGothic"},
      {"Mincho", "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", "IPAMincho"},
      {"proportional Mincho", "MS PMincho", "IPAPMincho"},
      {"empty name", "", "IPAGothic"},
      {"unknown name", "No Such Face 12345", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FontHandle font = Make(c.face, 16);
    ASSERT_NE(font, plat::kNoFont);
    const std::string family = plat::ResolvedFaceName(font);
    if (c.family) {
      EXPECT_EQ(family, c.family);
    } else {
      EXPECT_FALSE(family.empty());
    }
    // Whatever the face, a kanji draws.
    plat::SelectFont(font);
    EXPECT_GT(Query(0x8ABF).size, 0u);
  }
}

TEST_F(RealFonts, WindowsFacesKeepTheCellRuleOthersScaleTheirCell) {
  struct Case {
    const char* name;
    std::string face;
    int32_t height, ascent;
  };
  const Case cases[] = {
      {"default face at 16", kDefaultFace, 16, 14},
      {"default face at 24", kDefaultFace, 24, 21},
      {"default face at 70", kDefaultFace, 70, 60},
      {"vertical default face", "@" + kDefaultFace, 16, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SelectFont(Make(c.face, c.height));
    plat::FontMetrics m;
    ASSERT_TRUE(plat::GetFontMetrics(&m));
    EXPECT_EQ(m.height, c.height);
    EXPECT_EQ(m.ascent, c.ascent);
    EXPECT_EQ(m.descent, c.height - c.ascent);
    EXPECT_EQ(m.internalLeading, 0);  // em = cell height
  }
  // A script's size never reaches the rasteriser unclamped.
  plat::SelectFont(Make(kDefaultFace, 1 << 30));
  plat::FontMetrics clamped;
  ASSERT_TRUE(plat::GetFontMetrics(&clamped));
  EXPECT_EQ(clamped.height, plat::kMaxFontHeight);
  EXPECT_EQ(Query(0x8ABF).metrics.cellIncX, plat::kMaxFontHeight);
  // The IPA face named as itself: its own ascent and descent fill the cell, so its em is
  // smaller than the cell and the kanji narrower than the aliased one's.
  plat::SelectFont(Make("IPAPGothic", 32));
  plat::FontMetrics own;
  ASSERT_TRUE(plat::GetFontMetrics(&own));
  EXPECT_EQ(own.height, 32);
  EXPECT_EQ(own.ascent + own.descent, 32);
  EXPECT_GT(own.internalLeading, 0);
  const int16_t ownAdvance = Query(0x8ABF).metrics.cellIncX;
  plat::SelectFont(Make(kDefaultFace, 32));
  EXPECT_LT(ownAdvance, Query(0x8ABF).metrics.cellIncX);
}

TEST_F(RealFonts, BoldFromWeight600AndItalicAreSynthesised) {
  plat::SelectFont(Make(kDefaultFace, 32, 400));
  const Glyph regular = Query(0x8ABF);
  plat::SelectFont(Make(kDefaultFace, 32, 599));
  EXPECT_EQ(Query(0x8ABF).bitmap, regular.bitmap);
  plat::SelectFont(Make(kDefaultFace, 32, 600));
  const Glyph bold = Query(0x8ABF);
  EXPECT_GT(bold.metrics.boxWidth, regular.metrics.boxWidth);
  plat::SelectFont(Make(kDefaultFace, 32, 400, true));
  const Glyph italic = Query('l');
  plat::SelectFont(Make(kDefaultFace, 32, 400));
  const Glyph upright = Query('l');
  // A slanted stem spans more columns than an upright one.
  EXPECT_GT(italic.metrics.boxWidth, upright.metrics.boxWidth + 2);
}

TEST_F(RealFonts, AnAtFaceTurnsFullWidthGlyphsWithTheirVerticalForms) {
  plat::SelectFont(Make(kDefaultFace, 24));
  const Glyph kanjiTurned = Query(0x8ABF, GlyphTurn::QuarterTurn);
  const Glyph barTurned = Query(0x815B, GlyphTurn::QuarterTurn);  // "ー"
  const Glyph commaTurned = Query(0x8141, GlyphTurn::QuarterTurn);  // "、"
  const Glyph letter = Query('A');
  plat::SelectFont(Make("@" + kDefaultFace, 24));
  // A kanji has no vertical form: it is just lying on its side.
  const Glyph kanji = Query(0x8ABF);
  EXPECT_EQ(kanji.bitmap, kanjiTurned.bitmap);
  EXPECT_EQ(kanji.metrics.cellIncX, 24);
  // The long vowel mark's vertical form is an upright stroke, so on its side it lies flat.
  const Glyph bar = Query(0x815B);
  EXPECT_GT(bar.metrics.boxWidth, 3 * bar.metrics.boxHeight);
  EXPECT_LT(barTurned.metrics.boxWidth * 3, barTurned.metrics.boxHeight);
  // The comma's vertical form sits in the other corner of the cell.
  const Glyph comma = Query(0x8141);
  EXPECT_NE(comma.bitmap, commaTurned.bitmap);
  EXPECT_GT(comma.metrics.originY, 12);
  // Single bytes stay upright.
  EXPECT_EQ(Query('A').bitmap, letter.bitmap);
}

// --- Glyphs against the expected ones ------------------------------------------------------

std::string GlyphFile(const std::string& name) {
  return std::string(TVS_SOURCE_DIR) + "/tests/platform/glyphs/" + name + ".pgm";
}

void WriteGlyph(const std::string& name, const Glyph& g) {
  std::ofstream out(GlyphFile(name));
  out << "P2\n# " << g.metrics.boxWidth << ' ' << g.metrics.boxHeight << ' '
      << g.metrics.originX << ' ' << g.metrics.originY << ' ' << g.metrics.cellIncX << ' '
      << g.metrics.cellIncY << '\n'
      << g.metrics.boxWidth << ' ' << g.Rows() << "\n64\n";
  for (uint32_t r = 0; r < g.Rows(); ++r) {
    for (uint32_t c = 0; c < g.metrics.boxWidth; ++c) {
      out << int(g.At(c, r)) << (c + 1 < g.metrics.boxWidth ? " " : "\n");
    }
  }
}

bool ReadGlyph(const std::string& name, GlyphMetrics* metrics, std::vector<uint8_t>* levels) {
  std::ifstream in(GlyphFile(name));
  std::string magic, hash, line;
  if (!(in >> magic) || magic != "P2") return false;
  in >> hash >> metrics->boxWidth >> metrics->boxHeight >> metrics->originX >> metrics->originY >>
      metrics->cellIncX >> metrics->cellIncY;
  uint32_t width = 0, rows = 0, maxValue = 0;
  in >> width >> rows >> maxValue;
  levels->assign(size_t(width) * rows, 0);
  for (uint8_t& level : *levels) {
    int v = 0;
    in >> v;
    level = uint8_t(v);
  }
  return bool(in);
}

TEST_F(RealFonts, GlyphsMatchTheExpectedOnes) {
  struct Case {
    const char* name;
    bool vertical;
    int32_t height;
    uint32_t code;
    GlyphTurn turn;
  };
  const Case cases[] = {
      {"kanji_24", false, 24, 0x8ABF, GlyphTurn::Upright},       // "漢"
      {"hiragana_24", false, 24, 0x82A0, GlyphTurn::Upright},    // "あ"
      {"letter_24", false, 24, 'g', GlyphTurn::Upright},
      {"katakana_half_24", false, 24, 0xB1, GlyphTurn::Upright},  // "ｱ"
      {"question_turned_24", false, 24, '?', GlyphTurn::QuarterTurn},
      {"long_vowel_vertical_24", true, 24, 0x815B, GlyphTurn::Upright},  // "ー"
      {"kanji_16", false, 16, 0x8ABF, GlyphTurn::Upright},
  };
  const bool write = std::getenv("TVS_WRITE_GLYPHS") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SelectFont(Make((c.vertical ? "@" : "") + kDefaultFace, c.height));
    const Glyph g = Query(c.code, c.turn);
    ASSERT_GT(g.size, 0u);
    if (write) WriteGlyph(c.name, g);
    GlyphMetrics want;
    std::vector<uint8_t> levels;
    ASSERT_TRUE(ReadGlyph(c.name, &want, &levels));
    EXPECT_EQ(g.metrics.boxWidth, want.boxWidth);
    EXPECT_EQ(g.metrics.boxHeight, want.boxHeight);
    EXPECT_EQ(g.metrics.originX, want.originX);
    EXPECT_EQ(g.metrics.originY, want.originY);
    EXPECT_EQ(g.metrics.cellIncX, want.cellIncX);
    EXPECT_EQ(g.metrics.cellIncY, want.cellIncY);
    if (g.metrics.boxWidth != want.boxWidth || g.Rows() * want.boxWidth != levels.size()) continue;
    // A small tolerance for rasteriser versions: few pixels off by more than an eighth, and
    // a small mean difference.
    size_t off = 0, total = 0;
    for (uint32_t r = 0; r < g.Rows(); ++r) {
      for (uint32_t col = 0; col < want.boxWidth; ++col) {
        const int d = std::abs(int(g.At(col, r)) - int(levels[r * want.boxWidth + col]));
        total += d;
        off += d > 8;
      }
    }
    EXPECT_LE(off * 50, levels.size()) << off << " pixels differ";
    EXPECT_LE(total, levels.size() * 2);
  }
}

}  // namespace
