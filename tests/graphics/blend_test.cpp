#include "graphics/blend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "foundation/cpu_image.h"
#include "graphics/graphics_services.h"
#include "scene/animation_slots.h"
#include "scene/scene_components.h"
#include "tests/graphics/span_rows.h"
#include "tests/support/image_fixtures.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A sprite over its own 800 x 600 destination, with one guard row above and below it, a
// full-screen clip rectangle and an empty span table; rows are added with Row.
struct BlendFixture {
  std::vector<uint32_t> buffer = std::vector<uint32_t>(kWidth * (kHeight + 2), 0x5A5A5A5A);
  ClipRect clip{0, 0, kWidth * 4, kHeight};
  Sprite* sprite = AllocSprite();
  DrawRect screen{0, 0, kWidth, kHeight - 1};

  explicit BlendFixture(CpuImage* image, uint16_t flags = ImageHasAlpha) {
    image->flags = flags;
    sprite->image = image;
    sprite->clipRect = &clip;
    sprite->destPixels = buffer.data() + kWidth;
    for (SpanEdge& e : sprite->geometry->edges) e = SpanEdge{};
  }
  ~BlendFixture() { ReleaseSprite(&sprite); }

  void Row(int y, int left, int right, uint32_t u, uint32_t v, uint32_t du = 0x10000, uint32_t dv = 0) {
    SetSpanRow(sprite->geometry, y, left, right, u, v, du, dv);
  }
  uint32_t* Dest(int y) { return sprite->destPixels + y * kWidth; }
  void Fill(uint32_t value) { std::fill(Dest(0), Dest(kHeight), value); }
  bool GuardsIntact() const {
    for (int x = 0; x < kWidth; ++x)
      if (buffer[x] != 0x5A5A5A5A || buffer[kWidth * (kHeight + 1) + x] != 0x5A5A5A5A) return false;
    return true;
  }
};

CpuImage* RowImage(const std::vector<uint32_t>& texels) {
  return MakeTestImage(static_cast<int32_t>(texels.size()), 1, texels);
}

constexpr uint32_t kTexel = 0xFF64A0C8;  // B 200, G 160, R 100, A 255
constexpr uint32_t kDark = 0x40302010;   // B 16, G 32, R 48, A 64
constexpr uint32_t kBright = 0xF0E0D0C0;  // B 192, G 208, R 224, A 240

TEST(BlendRoutines, AlphaTableHoldsTruncatedProducts) {
  FillAlphaTable();
  EXPECT_EQ(AlphaTable[255][255], 254);
  EXPECT_EQ(AlphaTable[255][128], 127);
  EXPECT_EQ(AlphaTable[128][1], 0);
  EXPECT_EQ(AlphaTable[200][100], 78);
  EXPECT_EQ(AlphaTable[0][255], 0);
}

TEST(BlendRoutines, NormalPairsTakeTheShortcutOnlyWhenBothAreOpaque) {
  // Pairs (0, 1) and (2, 3); pixel 4 is the odd last one and never takes the shortcut.
  const uint32_t rgb = kTexel & 0xFFFFFF;
  BlendFixture f(RowImage({kTexel, kTexel, kTexel, 0xFE000000 | rgb, kTexel}));
  f.Fill(kDark);
  f.Row(10, 0, 5, 0, 0);
  for (BlendSimd level : {BlendSimd::Scalar, BestBlendSimd()}) {
    SetBlendSimd(level);
    f.Fill(kDark);
    ASSERT_EQ(BlitNormal(f.sprite, nullptr, &f.screen), 1);
    const uint32_t expected[5] = {kTexel, kTexel, 0xFE639FC7, 0xFC639FC6, 0xFE639FC7};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(f.Dest(10)[x], expected[x]) << "pixel " << x;
    EXPECT_EQ(f.Dest(10)[5], kDark);
  }
  SetBlendSimd(BestBlendSimd());
}

TEST(BlendRoutines, EachModeMatchesItsFormulaInBothVariants) {
  // One opaque alpha texel pair and an odd last one; the opaque routines store the full result
  // for the pair and weigh the last pixel by 255; the alpha routines (A 128) weigh all by 127.
  struct Case {
    const char* name;
    SpriteBlendRoutine routine;
    uint8_t alpha;
    uint32_t dest;
    uint32_t pair;
    uint32_t last;
  };
  const Case cases[] = {
      {"add full", BlitAdd, 255, kDark, 0xFF94C0D8, 0xFF93BFD7},
      {"sub full", BlitSub, 255, kBright, 0x007C3000, 0x007D3100},
      // mul(s, d) then blend by 255: the negative difference floors toward minus infinity.
      {"mul full", BlitMul, 255, kDark, 0x3F12140C, 0x3F12140C},
      {"normal alpha", BlitNormalAlpha, 128, kDark, 0x9E495F6B, 0x9E495F6B},
      {"add alpha", BlitAddAlpha, 128, kDark, 0xBE616F73, 0xBE616F73},
      {"sub alpha", BlitSubAlpha, 128, kBright, 0x72AF815D, 0x72AF815D},
      {"mul alpha", BlitMulAlpha, 128, kDark, 0x3F211A0E, 0x3F211A0E},
      {"overlay alpha", BlitOverlayAlpha, 128, kDark, 0x9E2A2314, 0x9E2A2314},
  };
  for (const Case& c : cases) {
    for (BlendSimd level : {BlendSimd::Scalar, BestBlendSimd()}) {
      SetBlendSimd(level);
      BlendFixture f(RowImage(std::vector<uint32_t>(11, kTexel)));
      f.sprite->alpha = c.alpha;
      f.Fill(c.dest);
      f.Row(3, 0, 11, 0, 0);  // 11 pixels: packed steps and a plain tail
      c.routine(f.sprite, nullptr, &f.screen);
      for (int x = 0; x < 10; ++x) EXPECT_EQ(f.Dest(3)[x], c.pair) << c.name << " pixel " << x;
      EXPECT_EQ(f.Dest(3)[10], c.last) << c.name;
    }
  }
  SetBlendSimd(BestBlendSimd());
}

TEST(BlendRoutines, OverlayWrapsTheAlphaChannel) {
  // sa 87 over d_A 46: overlay gives (255 - 274) mod 256 = 237, stored 46 + floor(191 x 87 / 256).
  // The colour channels of 100 over 200 take the screen branch: 189, blended to 196.
  BlendFixture f(RowImage({0x57000000, 0x57646464}));
  f.Dest(0)[0] = 0x2E000000;
  f.Dest(0)[1] = 0x2EC8C8C8;
  f.Row(0, 0, 2, 0, 0);
  BlitOverlay(f.sprite, nullptr, &f.screen);
  EXPECT_EQ(f.Dest(0)[0], 0x6E000000u);
  EXPECT_EQ(f.Dest(0)[1], 0x6EC4C4C4u);
}

TEST(BlendRoutines, MaskPairsKeepOrTakeWholePixels) {
  // Pair (0, 1): no mask colour, kept whole although the mask's A is 255; pair (2, 3): full
  // mask colour, the texel copied; the odd last pixel goes through k_c = m_c, so only its A
  // channel moves.
  BlendFixture f(RowImage(std::vector<uint32_t>(5, kTexel)), ImageOpaque);
  std::vector<uint32_t> maskPixels(kWidth * kHeight, 0);
  std::vector<uint32_t*> maskRows(kHeight);
  for (int y = 0; y < kHeight; ++y) maskRows[y] = maskPixels.data() + y * kWidth;
  MaskComponent mask;
  mask.rows = maskRows.data();
  const uint32_t m[5] = {0xFF000000, 0xFF000000, 0x00FFFFFF, 0x00FFFFFF, 0xFF000000};
  std::memcpy(maskRows[7], m, sizeof m);
  f.Fill(kDark);
  f.Row(7, 0, 5, 0, 0);
  BlitNormal(f.sprite, &mask, &f.screen);
  const uint32_t expected[5] = {kDark, kDark, kTexel, kTexel, 0xFE302010};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(f.Dest(7)[x], expected[x]) << "pixel " << x;
}

TEST(BlendRoutines, SmoothingFiltersOutsideTheOneToOnePath) {
  // Sampling exactly on white texels gives 253 on every channel. In a pair the alpha is raised
  // to 255 and both samples are stored; the odd last pixel is blended by 253 instead.
  BlendFixture f(MakeTestImage(8, 2, std::vector<uint32_t>(16, 0xFFFFFFFF)));
  f.Fill(0x10203040);
  f.Row(0, 0, 3, 0, 0, 0x20000, 0);  // every second texel, fu = fv = 0
  f.Row(1, 0, 3, 0, 0);              // 1:1: no filtering
  BlitSmooth(f.sprite, nullptr, &f.screen);
  EXPECT_EQ(f.Dest(0)[0], 0xFFFDFDFDu);
  EXPECT_EQ(f.Dest(0)[1], 0xFFFDFDFDu);
  EXPECT_EQ(f.Dest(0)[2], 0xFAFAFAFAu);
  EXPECT_EQ(f.Dest(1)[0], 0xFFFFFFFFu);
  EXPECT_EQ(f.Dest(1)[1], 0xFFFFFFFFu);
  EXPECT_EQ(f.Dest(1)[2], 0xFEFEFEFEu);  // the odd last texel weighed by 255, as in BlitNormal
  // The alpha form never raises: 253 weighs every pixel, pair or not.
  f.Fill(0x10203040);
  f.sprite->alpha = 254;
  BlitSmoothAlpha(f.sprite, nullptr, &f.screen);
  EXPECT_EQ(f.Dest(0)[0], f.Dest(0)[2]);
}

TEST(BlendRoutines, MaskedRoutinesWeighByTheRuleLevel) {
  std::vector<uint8_t> rule(kWidth * kHeight, 0);
  uint8_t levels[256] = {};
  levels[1] = 128;
  levels[2] = 255;
  TweenSlot transition;
  transition.ruleWidth = kWidth;
  transition.ruleHeight = kHeight;
  transition.rulePixels = rule.data();
  transition.ruleLevels = levels;
  rule[4 * kWidth + 1] = 1;
  rule[4 * kWidth + 2] = 2;
  BlendFixture f(RowImage(std::vector<uint32_t>(3, kTexel)), ImageOpaque);
  f.Fill(kDark);
  f.Row(4, 0, 3, 0, 0);
  BlitNormalMasked(f.sprite, nullptr, &transition, &f.screen);
  // Level 0 keeps the pixel; level 128 at alpha 255: L = 127, k = T(255, 127) = 126.
  EXPECT_EQ(f.Dest(4)[0], kDark);
  EXPECT_EQ(f.Dest(4)[1], 0x9E495F6Au);
  // The other modes at the same k = 126, on all four channels.
  struct Case {
    const char* name;
    SpriteMaskedBlendRoutine routine;
    uint32_t dest;
    uint32_t expected;
  };
  const Case modes[] = {
      {"add", BlitAddMasked, kDark, 0xBD616E72},
      {"sub", BlitSubMasked, kBright, 0x73AF825E},
      {"mul", BlitMulMasked, kDark, 0x3F211A0E},
      {"overlay", BlitOverlayMasked, kDark, 0x9E2A2314},
      {"smooth, 1:1", BlitSmoothMasked, kDark, 0x9E495F6A},
  };
  for (const Case& c : modes) {
    f.Fill(c.dest);
    c.routine(f.sprite, nullptr, &transition, &f.screen);
    EXPECT_EQ(f.Dest(4)[0], c.dest) << c.name;
    EXPECT_EQ(f.Dest(4)[1], c.expected) << c.name;
  }
  // Only the mask's B byte counts: level 255 with B 128 gives L = T(254, 128) = 127 again.
  std::vector<uint32_t> maskPixels(kWidth * kHeight, 0x00FF0080);
  std::vector<uint32_t*> maskRows(kHeight);
  for (int y = 0; y < kHeight; ++y) maskRows[y] = maskPixels.data() + y * kWidth;
  MaskComponent mask;
  mask.rows = maskRows.data();
  f.Fill(kDark);
  BlitNormalMasked(f.sprite, &mask, &transition, &f.screen);
  EXPECT_EQ(f.Dest(4)[2], 0x9E495F6Au);
}

TEST(BlendRoutines, TheWalkKeepsToTheRectangleAndTheClips) {
  std::vector<uint32_t> texels(64);
  for (int i = 0; i < 64; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  BlendFixture f(RowImage(texels), ImageOpaque);
  f.Fill(0);
  for (int y = 5; y <= 8; ++y) f.Row(y, 0, 64, 0, 0);
  const DrawRect empty{10, 5, 10, 8};
  BlitNormal(f.sprite, nullptr, &empty);
  for (int y = 5; y <= 8; ++y) EXPECT_EQ(f.Dest(y)[10], 0u);
  const DrawRect strip{11, 5, 13, 7};
  BlitNormal(f.sprite, nullptr, &strip);
  for (int y = 4; y <= 8; ++y)
    for (int x = 9; x <= 14; ++x) {
      const bool inside = y >= 5 && y <= 7 && x >= 11 && x < 13;
      EXPECT_EQ(f.Dest(y)[x], inside ? 0xFF000000u | x : 0u) << x << ", " << y;
    }
  // A span starting left of the screen begins at column 0 with the texel it would have had.
  f.Row(20, -5, 10, 0, 0);
  BlitNormal(f.sprite, nullptr, &f.screen);
  EXPECT_EQ(f.Dest(20)[0], 0xFF000005u);
  EXPECT_EQ(f.Dest(20)[9], 0xFF00000Eu);
  EXPECT_EQ(f.Dest(20)[10], 0u);
  // A canvas clip span with a negative left keeps the rectangle's left bound.
  SpanEdge clipSpans[kHeight];
  for (SpanEdge& e : clipSpans) e = SpanEdge{-10, 800};
  f.sprite->geometry->clipSpans = clipSpans;
  f.Row(30, 0, 40, 0, 0);
  const DrawRect right{20, 30, 800, 30};
  BlitNormal(f.sprite, nullptr, &right);
  EXPECT_EQ(f.Dest(30)[19], 0u);
  EXPECT_EQ(f.Dest(30)[20], 0xFF000014u);
  // A clip span whose right is negative draws nothing in its row.
  clipSpans[31] = SpanEdge{0, -1};
  f.Row(31, 0, 40, 0, 0);
  BlitNormal(f.sprite, nullptr, &f.screen);
  EXPECT_EQ(f.Dest(31)[0], 0u);
}

TEST(BlendRoutines, RowsAndColumnsStayInsideTheDestination) {
  // Rectangle and clip far larger than the screen, spans reaching past its right edge and
  // past its last row: only the 800 x 600 pixels are written.
  std::vector<uint32_t> texels(256, 0xFFFFFFFF);
  BlendFixture f(RowImage(texels), ImageOpaque);
  f.Fill(0);
  f.clip = ClipRect{-400, -10, 40000, 5000};
  const DrawRect huge{-100, -100, 5000, 5000};
  f.Row(300, 790, 900, 0, 0);
  f.Row(599, 700, 1000, 0, 0);
  for (SpriteBlendRoutine routine : {BlitNormal, BlitAddAlpha, BlitOverlay}) {
    f.sprite->alpha = 200;
    routine(f.sprite, nullptr, &huge);
  }
  EXPECT_NE(f.Dest(300)[799], 0u);
  for (int x = 0; x < kWidth; ++x) EXPECT_EQ(f.Dest(301)[x], 0u) << x;
  EXPECT_NE(f.Dest(599)[799], 0u);
  EXPECT_TRUE(f.GuardsIntact());
}

TEST(BlendRoutines, TexelReadsStayInsideTheImage) {
  // A 4 x 4 image behind a span table made for a larger one. Every pixel of the block (the
  // two spare rows included) holds its index + 1, so each read shows where it landed.
  CpuImage* image = MakeTestImage(4, 4);
  auto* block = reinterpret_cast<uint32_t*>(image->pixels);
  for (int i = 0; i < 4 * 6; ++i) block[i] = static_cast<uint32_t>(i + 1);
  BlendFixture f(image, ImageOpaque);
  f.Fill(0);
  f.Row(0, 0, 30, 0, 0);                     // 1:1 run past the row and past the block
  f.Row(1, 0, 2, 0, 1000u << 16);            // a row far below the table
  f.Row(2, 0, 2, 0xFFFF0000u, 0, 0x30000);   // a column far right of the block
  f.Row(3, 0, 4, 0x10000, 0x8000, 0x10000, 0x4000);  // general path, in range
  for (SpriteBlendRoutine routine : {BlitNormal, BlitSmooth}) {
    f.Fill(0);
    routine(f.sprite, nullptr, &f.screen);
    if (routine == BlitSmooth) continue;  // only the bounds matter for the filter
    // Inside the block a run past the row's end reads on into the next rows, unchanged.
    for (int x = 0; x < 24; ++x) EXPECT_EQ(f.Dest(0)[x], static_cast<uint32_t>(x + 1)) << x;
    for (int x = 24; x < 30; ++x) EXPECT_EQ(f.Dest(0)[x], 24u) << x;
    EXPECT_EQ(f.Dest(1)[0], 21u);  // the last table row is the last spare row
    EXPECT_EQ(f.Dest(2)[0], 24u);
    EXPECT_EQ(f.Dest(3)[0], 2u);
    EXPECT_EQ(f.Dest(3)[3], 9u);  // (4, 1.25): column 4 of row 1 is index 8, row 2's first
  }
}

TEST(BlendRoutines, SelectionInstallsOneRowAndKeepsSmoothing) {
  Sprite* s = AllocSprite();
  EXPECT_EQ(s->blendMode, BlendNormal);
  EXPECT_EQ(s->drawAlpha, &BlitNormalAlpha);
  struct Step {
    uint32_t argument;
    uint32_t stored;
    SpriteBlendRoutine opaque;
    SpriteBlendRoutine alpha;
    SpriteMaskedBlendRoutine masked;
  };
  // As the request keywords call it: "Smoothing" sets the flag first and passes the word.
  const Step steps[] = {
      {BlendAdd | BlendSmoothFlag, BlendAdd, BlitAdd, BlitAddAlpha, BlitAddMasked},
      {BlendNormal, BlendNormal, BlitNormal, BlitNormalAlpha, BlitNormalMasked},
      {BlendSub, BlendSub, BlitSub, BlitSubAlpha, BlitSubMasked},
      {BlendOverlay, BlendOverlay, BlitOverlay, BlitOverlayAlpha, BlitOverlayMasked},
      {BlendMultiply, BlendMultiply, BlitMul, BlitMulAlpha, BlitMulMasked},
      {77, BlendNormal, BlitNormal, BlitNormalAlpha, BlitNormalMasked},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(SelectBlendRoutines(s, step.argument), 1);
    EXPECT_EQ(s->blendMode, step.stored) << step.argument;
    EXPECT_EQ(s->drawOpaque, step.opaque) << step.argument;
    EXPECT_EQ(s->drawAlpha, step.alpha) << step.argument;
    EXPECT_EQ(s->drawMasked, step.masked) << step.argument;
  }
  s->blendMode |= BlendSmoothFlag;
  SelectBlendRoutines(s, s->blendMode);
  EXPECT_EQ(s->blendMode, BlendNormal | BlendSmoothFlag);
  EXPECT_EQ(s->drawOpaque, &BlitSmooth);
  SelectBlendRoutines(s, BlendNormal);  // "NormalRender" keeps the smoothing
  EXPECT_EQ(s->drawMasked, &BlitSmoothMasked);
  SelectBlendRoutines(s, BlendAdd);
  SelectBlendRoutines(s, BlendNormal);  // any other mode cleared it
  EXPECT_EQ(s->blendMode, BlendNormal);
  EXPECT_EQ(s->drawAlpha, &BlitNormalAlpha);
  EXPECT_EQ(SelectBlendRoutines(nullptr, BlendAdd), 0);
  ReleaseSprite(&s);
}

// Random images of the three texture kinds under random span tables (1:1, row-constant and
// general rows, spans off either screen edge, texture coordinates partly outside the image),
// random rectangles from odd and even columns, with and without a mask: every routine gives
// the same bytes at every instruction level.
TEST(BlendRoutines, PackedFormsGiveThePlainLoopsBytes) {
  std::mt19937 rng(27);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto pick = [&](std::initializer_list<uint32_t> values) { return *(values.begin() + below(values.size())); };
  struct Routine {
    const char* name;
    SpriteBlendRoutine plain;
    SpriteMaskedBlendRoutine masked;
  };
  const Routine routines[] = {
      {"BlitNormal", BlitNormal, nullptr},           {"BlitNormalAlpha", BlitNormalAlpha, nullptr},
      {"BlitNormalMasked", nullptr, BlitNormalMasked}, {"BlitSmooth", BlitSmooth, nullptr},
      {"BlitSmoothAlpha", BlitSmoothAlpha, nullptr}, {"BlitSmoothMasked", nullptr, BlitSmoothMasked},
      {"BlitAdd", BlitAdd, nullptr},                 {"BlitAddAlpha", BlitAddAlpha, nullptr},
      {"BlitAddMasked", nullptr, BlitAddMasked},     {"BlitSub", BlitSub, nullptr},
      {"BlitSubAlpha", BlitSubAlpha, nullptr},       {"BlitSubMasked", nullptr, BlitSubMasked},
      {"BlitOverlay", BlitOverlay, nullptr},         {"BlitOverlayAlpha", BlitOverlayAlpha, nullptr},
      {"BlitOverlayMasked", nullptr, BlitOverlayMasked}, {"BlitMul", BlitMul, nullptr},
      {"BlitMulAlpha", BlitMulAlpha, nullptr},       {"BlitMulMasked", nullptr, BlitMulMasked},
  };
  std::vector<BlendSimd> levels;
  for (BlendSimd level : {BlendSimd::Sse2, BlendSimd::Avx2, BlendSimd::Avx512})
    if (level <= BestBlendSimd()) levels.push_back(level);
  ASSERT_FALSE(levels.empty()) << "no packed form on this processor";

  std::vector<uint32_t> maskPixels(kWidth * kHeight);
  std::vector<uint32_t*> maskRows(kHeight);
  for (int y = 0; y < kHeight; ++y) maskRows[y] = maskPixels.data() + y * kWidth;
  MaskComponent mask;
  mask.rows = maskRows.data();
  std::vector<uint8_t> rule(kWidth * kHeight);
  uint8_t ruleLevels[256];
  TweenSlot transition;
  transition.ruleWidth = kWidth;
  transition.ruleHeight = kHeight;
  transition.rulePixels = rule.data();
  transition.ruleLevels = ruleLevels;
  auto randomAlpha = [&] { return pick({0, 0, 255, 255, 254, 1, below(256)}); };
  auto randomPixel = [&] { return (randomAlpha() << 24) | (rng() & 0xFFFFFF); };
  std::vector<uint32_t> start(kWidth * (kHeight + 2)), plain(start.size());

  for (int round = 0; round < 60; ++round) {
    const int w = 1 + static_cast<int>(below(48)), h = 1 + static_cast<int>(below(24));
    const uint16_t flags = static_cast<uint16_t>(pick({ImageHasAlpha, ImageHasAlpha, ImageOpaque, 5}));
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    const uint32_t solid = randomPixel();
    // Alpha runs of equal values, so whole pairs and whole packed steps take the shortcuts.
    for (size_t i = 0; i < texels.size();) {
      const uint32_t a = randomAlpha();
      for (size_t n = 1 + below(12); n > 0 && i < texels.size(); --n, ++i)
        texels[i] = flags == 5 ? solid : (a << 24) | (rng() & 0xFFFFFF);
    }
    BlendFixture f(MakeTestImage(w, h, texels), flags);
    f.sprite->alpha = static_cast<uint8_t>(pick({255, 128, 1, 254, 1 + below(254)}));
    const int top = static_cast<int>(below(kHeight - 40));
    for (int y = top; y < top + 40; ++y) {
      const int left = static_cast<int>(below(900)) - 60, length = static_cast<int>(below(220));
      const uint32_t u = (below(static_cast<uint32_t>(w) + 2) << 16) | below(65536);
      const uint32_t v = (below(static_cast<uint32_t>(h) + 1) << 16) | below(65536);
      switch (below(4)) {
        case 0: f.Row(y, left, left + length, u & 0xFFFF0000u, v); break;
        case 1: f.Row(y, left, left + length, u, v & 0xFFFF0000u, 0x10000); break;
        case 2: f.Row(y, left, left + length, u, v, below(0x30000), 0); break;
        default: f.Row(y, left, left + length, u, v, below(0x20000), below(0x8000)); break;
      }
    }
    const DrawRect rect{static_cast<int32_t>(below(400)), top + static_cast<int32_t>(below(8)),
                        400 + static_cast<int32_t>(below(500)), top + 30 + static_cast<int32_t>(below(20))};
    const bool masked = below(3) == 0;
    for (uint32_t& m : maskPixels) m = pick({0, 0xFFFFFF, 0xFF000000, 0xFFFFFFFF, static_cast<uint32_t>(rng())});
    for (uint8_t& r : rule) r = static_cast<uint8_t>(rng());
    for (uint8_t& l : ruleLevels) l = static_cast<uint8_t>(pick({0, 255, below(256)}));
    for (uint32_t& p : start) p = randomPixel();
    std::fill(start.begin(), start.begin() + kWidth, 0x5A5A5A5A);
    std::fill(start.end() - kWidth, start.end(), 0x5A5A5A5A);

    for (const Routine& r : routines) {
      auto run = [&](BlendSimd level, std::vector<uint32_t>& out) {
        SetBlendSimd(level);
        f.buffer = start;
        if (r.plain) r.plain(f.sprite, masked ? &mask : nullptr, &rect);
        else r.masked(f.sprite, masked ? &mask : nullptr, &transition, &rect);
        out = f.buffer;
      };
      run(BlendSimd::Scalar, plain);
      for (BlendSimd level : levels) {
        std::vector<uint32_t> packed;
        run(level, packed);
        ASSERT_TRUE(packed == plain) << r.name << " round " << round << " level " << static_cast<int>(level)
                                     << (masked ? " masked" : "");
      }
      ASSERT_TRUE(f.GuardsIntact()) << r.name;
    }
  }
  SetBlendSimd(BestBlendSimd());
}

}  // namespace
