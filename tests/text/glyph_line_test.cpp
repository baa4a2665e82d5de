// Glyph images of the real default face, set in a line by their metrics and compared with
// expected pictures (tests/text/glyphs, PNGs of the alpha as grey) within a small tolerance.
// TVS_WRITE_GLYPHS=1 rewrites the pictures from this machine's output, to be looked at before
// they are committed.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/image_decoders.h"
#include "tests/text/text_fixture.h"

namespace {

// "ＭＳ Ｐゴシック", the settings' default face.
const char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

class GlyphLineTest : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    plat::ResetFontService(plat::FontBackendKind::FreeType);
    InitGlyphCache();
    plat::LogicalFont probe;
    probe.face = kDefaultFace;
    if (plat::ResolvedFaceName(plat::CreateFont(probe)) != "IPAPGothic")
      GTEST_SKIP() << "the IPA fonts are not installed (scripts/deps installs them)";
  }
};

struct Line {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> alpha;  // width x height
};

// Makes a cache entry per code and stamps its image's alpha at the pen position: x from the
// glyph origin, y from the ascent, the pen moved by the cell increment. A pair stands on the
// row top.
Line SetLine(FontRecord* record, const std::vector<uint32_t>& codes) {
  plat::FontMetrics font;
  EXPECT_TRUE(plat::GetFontMetrics(&font));
  Line line;
  line.height = font.height * 2;
  line.width = 0;
  struct Placed {
    const CpuImage* image;
    int32_t x, y;
  };
  std::vector<Placed> placed;
  int32_t pen = 2;
  for (uint32_t code : codes) {
    const int id = CreateGlyphImage(record, code);
    EXPECT_GT(id, 0) << code;
    if (id <= 0) continue;
    GlyphCacheEntry* entry = nullptr;
    for (GlyphCacheEntry* e = GlyphCache.next; e; e = e->next)
      if (e->id == id) entry = e;
    const plat::GlyphMetrics& m = entry->glyphMetrics;
    const bool pair = IsPairCode(code);
    placed.push_back({entry->image, pen + (pair ? 0 : m.originX), pair ? 2 : 2 + font.ascent - m.originY});
    int32_t advance = pair ? entry->image->width : m.cellIncX;
    if (code == CodeSpace || code == CodeFullWidthSpace) {
      int32_t w = 0, r = 0;
      GetGlyphCellSize(code, &w, &r);
      advance = w;
    }
    pen += advance;
  }
  line.width = pen + 2;
  line.alpha.assign(size_t(line.width) * line.height, 0);
  for (const Placed& p : placed) {
    for (int32_t y = 0; y < p.image->height; ++y) {
      for (int32_t x = 0; x < p.image->width; ++x) {
        const int32_t lx = p.x + x, ly = p.y + y;
        if (lx < 0 || ly < 0 || lx >= line.width || ly >= line.height) continue;
        uint8_t& out = line.alpha[size_t(ly) * line.width + lx];
        out = std::max<uint8_t>(out, uint8_t(AlphaAt(p.image, x, y)));
      }
    }
  }
  return line;
}

std::string GlyphPath(const std::string& name) {
  return std::string(TVS_SOURCE_DIR) + "/tests/text/glyphs/" + name + ".png";
}

void CompareWithExpected(const Line& line, const std::string& name) {
  const std::string path = GlyphPath(name);
  if (const char* write = std::getenv("TVS_WRITE_GLYPHS"); write && std::string(write) == "1") {
    PngSpec spec;
    spec.width = uint32_t(line.width);
    spec.height = uint32_t(line.height);
    spec.colourType = 2;  // grey as RGB: the engine's decoder takes no grey PNGs
    for (uint8_t a : line.alpha) spec.samples.insert(spec.samples.end(), {a, a, a});
    const Bytes png = MakePng(spec);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CpuImage* expected = AllocImageHeader();
  ASSERT_EQ(DecodePngFromMemory(file.data(), file.size(), expected), 1) << path;
  ASSERT_EQ(BuildImageRows(expected), 1);
  ASSERT_EQ(expected->width, (line.width + 1) & ~1) << name;  // the decoder makes it even
  ASSERT_EQ(expected->height, line.height) << name;
  // Rasterisers differ a little between FreeType releases: a few levels per pixel, and a few
  // pixels a little more, but never a glyph that moved or vanished.
  int64_t total = 0;
  int far = 0;
  for (int32_t y = 0; y < line.height; ++y) {
    for (int32_t x = 0; x < line.width; ++x) {
      const int want = int(PixelOf(expected, x, y) & 0xFF);  // the grey in blue
      const int got = line.alpha[size_t(y) * line.width + x];
      const int diff = std::abs(want - got);
      total += diff;
      if (diff > 32) ++far;
    }
  }
  EXPECT_LE(far, line.width * line.height / 200) << name;
  EXPECT_LE(total, int64_t(line.width) * line.height * 2) << name;
  DestroyImage(&expected);
}

TEST_F(GlyphLineTest, ALineOfTheDefaultFace) {
  struct Case {
    const char* name;
    int32_t size;
    uint32_t outline;
    std::vector<uint32_t> codes;
  };
  const Case cases[] = {
      // "漢字とカナ、―― A g" and a pair
      {"line_24", 24, 0,
       {0x8ABF, 0x8E9A, 0x82C6, 0x834A, 0x8369, 0x8141, 0x815C, 0x815C, CodeSpace, 'A', 'g',
        PairBangQuestion}},
      // "あ!!?" at 40, outlined: the images have room for the outline
      {"line_40", 40, OutlineMask, {0x82A0, PairBangBang, '?', CodeFullWidthSpace, 0x8ABF}},
  };
  for (const Case& c : cases) {
    UseDefaults(kDefaultFace, c.size, c.outline);
    FontRecord record;
    ASSERT_EQ(CreateDefaultFont(&record), 1) << c.name;
    CompareWithExpected(SetLine(&record, c.codes), c.name);
    ReleaseFontRecord(&record);
    InitGlyphCache();
  }
}

}  // namespace
