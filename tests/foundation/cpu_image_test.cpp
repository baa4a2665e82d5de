/*
 * Checks how CPU images are created, cloned, drawn onto each other, captured from the screen and
 * freed. Sources are filled with patterns that encode their own coordinates, so one copied pixel
 * tells where it was sampled. The capture tests swap a fake presenter into the global function
 * table, and the scaling test points the global SceneSnapshot at its own picture. Both put the
 * globals back, because other tests here expect no back buffer and no snapshot.
 */
#include "foundation/cpu_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/image_capture_hooks.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "tests/support/image_fixtures.h"

namespace {

// Owns one image and destroys it at the end of the scope, also when an ASSERT leaves the test
// early. It may hold null, but the arrow operator doesn't check for that, so test the image first.
// Don't copy a holder: both copies would destroy the same image.
struct ImageHolder {
  CpuImage* image;
  explicit ImageHolder(CpuImage* i) : image(i) {}
  ~ImageHolder() { DestroyImage(&image); }
  CpuImage* operator->() const { return image; }
};

// A width of 5 becomes 8, and the block has two spare rows below the height: 8 * (3 + 2) = 40
// pixels. The row table has four entries per row of height, so an index somewhat past the bottom
// still lands in owned memory.
TEST(CreateImage, RoundsTheWidthAndFillsEveryRowIncludingTheSpares) {
  ImageHolder img(CreateImage(5, 3, 0xFF0000, 128));
  ASSERT_NE(img.image, nullptr);
  EXPECT_EQ(img->width, 8);
  EXPECT_EQ(img->secondWidth, 8);
  EXPECT_EQ(img->height, 3);
  EXPECT_EQ(img->flags, ImageHasAlpha);
  EXPECT_EQ(img->destroy, &DestroyImage);
  const uint8_t* p = img->pixels;
  for (int32_t i = 0; i < 8 * (3 + 2); ++i, p += 4) {
    // The alpha byte is widened before the shift, since 0x80 << 24 doesn't fit in a signed int.
    ASSERT_EQ(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24, 0x80FF0000u) << i;
  }
  // Rows from the height up to 4 x height - 1 all point at the last spare row.
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(img->rows[y], img->pixels + y * 8 * 4);
  for (int32_t y = 3; y < 12; ++y) EXPECT_EQ(img->rows[y], img->pixels + 4 * 8 * 4) << y;

  ImageHolder opaque(CreateImage(4, 1, 0x123456, 255));
  ASSERT_NE(opaque.image, nullptr);
  EXPECT_EQ(opaque->flags, ImageOpaque);
  EXPECT_EQ(PixelOf(opaque.image, 3, 0), 0xFF123456u);
}

TEST(CreateImage, RefusesSizesOfZeroOrLessAndSizesThatWouldOverflow) {
  // 0x40000000 * 4 is 2^32, which wraps to 0 in 32 bits and would pass for a tiny image if only
  // the product were checked.
  const int32_t sizes[][2] = {{0, 1}, {1, 0}, {-4, 10}, {10, -1}, {kMaxImageSide + 1, 1},
                              {1, kMaxImageSide + 1}, {kMaxImageSide - 1, 2 * kMaxImageSide}, {0x40000000, 4},
                              {INT32_MAX, INT32_MAX}};
  for (const auto& s : sizes) {
    CpuImage* img = CreateImage(s[0], s[1], 0, 255);
    EXPECT_EQ(img, nullptr) << s[0] << "x" << s[1];
    // Destroying a null image is allowed, so callers needn't check a failed creation first.
    DestroyImage(&img);
  }
}

// An image is built in three steps: header, pixels, row table. Rows can't be built before the
// pixels exist, and neither later step may run twice on the same header.
TEST(BuildImageRows, RefusesNullEmptyAndAlreadyBuilt) {
  EXPECT_EQ(BuildImageRows(nullptr), 0);
  CpuImage* header = AllocImageHeader();
  EXPECT_EQ(BuildImageRows(header), 0);
  ASSERT_EQ(AllocImagePixels(header, 3, 2), 1);
  EXPECT_EQ(AllocImagePixels(header, 3, 2), 0);
  EXPECT_EQ(BuildImageRows(header), 1);
  EXPECT_EQ(BuildImageRows(header), 0);
  DestroyImage(&header);
  EXPECT_EQ(header, nullptr);
  // The first call set the pointer to null, so a second one finds nothing to free and returns 0.
  EXPECT_EQ(DestroyImage(&header), 0);
}

TEST(CloneImage, IsExactIncludingTheSpareRows) {
  ImageHolder src(MakeTestImage(3, 2, {1, 2, 3, 4, 5, 6}));
  src->flags = ImageHasAlpha;
  // The write lands outside the visible picture, so a clone that copied only the two visible rows
  // would fail the comparison.
  src->rows[2][0] = 99;  // a spare row
  ImageHolder copy(CloneImage(src.image));
  ASSERT_NE(copy.image, nullptr);
  EXPECT_EQ(copy->width, 3);
  EXPECT_EQ(copy->flags, ImageHasAlpha);
  // Three pixels a row, two rows plus two spare ones, four bytes a pixel: 48 bytes.
  EXPECT_EQ(0, std::memcmp(copy->pixels, src->pixels, 3 * 4 * 4));
}

// Fills a destination with 0 and a source with distinct words so every copied pixel shows
// where it came from: source (x, y) holds 0xFF000000 | y << 8 | x.
CpuImage* Numbered(int32_t w, int32_t h) {
  // x must stay below 256, or it would run into the bits of y; the widest source here is 100.
  std::vector<uint32_t> px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px.push_back(0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x));
  return MakeTestImage(w, h, px);
}

TEST(BlitImage, ClipsRefusesAndPlacesRows) {
  // The two axes differ. A negative x cuts columns off the source, so with x = -2 column 0 shows
  // source column 2; a negative y puts source row 0 on row 0. An x that leaves nothing to copy
  // still returns 1, while a start at or past the width or height returns 0. INT32_MIN is there
  // because its negation doesn't fit in 32 bits.
  struct Case {
    const char* name;
    int32_t dw, dh, sw, sh, x, y;
    int result;
    // Expected destination pixel at (px, py): source (sx, sy), or sx < 0 for untouched.
    int32_t px, py, sx, sy;
  } cases[] = {
      {"100x100 into 50x50 refused", 50, 50, 100, 100, 0, 0, 0, 0, 0, -1, 0},
      {"100x100 into 50x200 clipped to 50 columns", 50, 200, 100, 100, 0, 0, 1, 49, 99, 49, 99},
      {"below the source stays untouched", 50, 200, 100, 100, 0, 0, 1, 10, 100, -1, 0},
      {"offset", 10, 10, 4, 4, 3, 5, 1, 3, 5, 0, 0},
      {"clipped at the right and bottom", 10, 10, 4, 4, 8, 8, 1, 9, 9, 1, 1},
      {"negative x clips the source's left columns", 10, 10, 4, 4, -2, 0, 1, 0, 0, 2, 0},
      {"negative x, last column", 10, 10, 4, 4, -2, 0, 1, 1, 3, 3, 3},
      {"negative x, nothing right of it", 10, 10, 4, 4, -2, 0, 1, 2, 0, -1, 0},
      {"negative x beyond the source copies nothing", 10, 10, 4, 4, -9, 0, 1, 0, 0, -1, 0},
      {"most negative x", 10, 10, 4, 4, INT32_MIN, 0, 1, 0, 0, -1, 0},
      {"negative y puts row 0 on row 0", 10, 10, 4, 4, 0, -3, 1, 0, 0, 0, 0},
      {"x at the width refused", 10, 10, 4, 4, 10, 0, 0, 0, 0, -1, 0},
      {"y at the height refused", 10, 10, 4, 4, 0, 10, 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    ImageHolder d(MakeTestImage(c.dw, c.dh));
    ImageHolder s(Numbered(c.sw, c.sh));
    EXPECT_EQ(BlitImage(d.image, s.image, c.x, c.y), c.result) << c.name;
    // Untouched pixels are 0, which no source pixel can be, because each has alpha 0xFF.
    const uint32_t want = c.sx < 0 ? 0u : 0xFF000000u | static_cast<uint32_t>(c.sy) << 8 | static_cast<uint32_t>(c.sx);
    EXPECT_EQ(PixelOf(d.image, c.px, c.py), want) << c.name;
  }
  ImageHolder d(MakeTestImage(4, 4));
  EXPECT_EQ(BlitImage(nullptr, d.image, 0, 0), 0);
  EXPECT_EQ(BlitImage(d.image, nullptr, 0, 0), 0);
}

TEST(BlitAlphaWithColor, TakesTheColourAndTheSourceAlpha) {
  ImageHolder d(MakeTestImage(4, 2, std::vector<uint32_t>(8, 0xFFFFFFFF)));
  ImageHolder s(MakeTestImage(2, 1, {0x40112233, 0xC0445566}));
  // At x = -1 the first source pixel is cut off, so the alpha 0xC0 of the second lands in column
  // 0. The given colour replaces the source's own, and nothing is blended with the white below.
  EXPECT_EQ(BlitAlphaWithColor(d.image, s.image, -1, 1, 0xABCDEF), 1);
  EXPECT_EQ(PixelOf(d.image, 0, 1), 0xC0ABCDEFu);
  EXPECT_EQ(PixelOf(d.image, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelOf(d.image, 0, 0), 0xFFFFFFFFu);
}

// The cache and the caller each hold a reference. DestroyImage gives up one of them and clears
// only the pointer it was passed, so the cache's pointer stays usable.
TEST(DestroyImage, APreloadedImageLivesUntilItsLastHolderLetsGo) {
  CpuImage* cache = CreateImage(4, 4, 0x010203, 255);
  MarkImagePreloaded(cache);
  RetainImage(cache);  // a caller of LoadImageFile
  CpuImage* caller = cache;
  EXPECT_EQ(DestroyImage(&caller), 1);
  EXPECT_EQ(caller, nullptr);
  // The cache's image is still whole.
  EXPECT_EQ(cache->flags & ImagePreloaded, ImagePreloaded);
  EXPECT_EQ(PixelOf(cache, 3, 3), 0xFF010203u);
  ReleaseImageReference(cache);  // the cache's; frees it (ASan sees a leak otherwise)
}

// A fake presenter: an 800 x 600 back buffer whose pixel (x, y) is y << 16 | x, alpha 0.
struct FakePresenter {
  // The hooks are plain function pointers without an object, so the state is static and only one
  // presenter can be in use at a time.
  static inline std::vector<uint32_t> buffer;
  static inline int gets = 0, releases = 0, redraws = 0, lastSkip = -1;
  static int Get(uint32_t* w, uint32_t* h, uint32_t** p) {
    ++gets;
    *w = 800;
    *h = 600;
    *p = buffer.data();
    return 1;
  }
  static void Release() { ++releases; }
  static void Redraw(int skip) {
    ++redraws;
    lastSkip = skip;
  }
  FakePresenter() {
    InitThreadsAndLocks();  // the capture takes SceneLock
    buffer.resize(800 * 600);
    for (uint32_t y = 0; y < 600; ++y)
      for (uint32_t x = 0; x < 800; ++x) buffer[y * 800 + x] = y << 16 | x;
    // The whole table is saved before two of its functions are replaced; the others keep working
    // as they did.
    saved = PresentFunctions;
    PresentFunctions.GetBackBuffer = Get;
    PresentFunctions.ReleaseBackBuffer = Release;
    gImageCaptureHooks.redrawAllObjects = Redraw;
    gets = releases = redraws = 0;
  }
  // Also resets the engine state, because a test may have set it to loading, which makes later
  // captures skip the redraw.
  ~FakePresenter() {
    PresentFunctions = saved;
    gImageCaptureHooks.redrawAllObjects = nullptr;
    gSystem.EngineState = 0;
  }
  PresentFunctionTable saved;
};

TEST(CaptureScreenImage, SamplesColumnsWithSixteenSixteenStepsAndForcesAlpha) {
  FakePresenter presenter;
  FrameDrawn = 0;
  ImageHolder img(CaptureScreenImage(300, 1));
  ASSERT_NE(img.image, nullptr);
  EXPECT_EQ(img->width, 300);  // not rounded
  EXPECT_EQ(img->height, 600);
  EXPECT_EQ(img->flags, ImageScreenCapture);
  EXPECT_EQ(FakePresenter::redraws, 1);
  EXPECT_EQ(FakePresenter::lastSkip, 1);
  // Each back buffer taken must be given back, however many times the capture asked for it.
  EXPECT_EQ(FakePresenter::releases, FakePresenter::gets);
  EXPECT_EQ(FrameDrawn.load(), 1u);
  // The step is 174762 in 16.16 fixed point, about 2.67 columns. Column 1 therefore samples 2, and
  // column 299 samples 797. The largest product stays under 800 * 65536, so it fits in 32 bits.
  const uint32_t step = 800u * 65536u / 300u;
  for (int32_t x : {0, 1, 2, 150, 299}) {
    for (int32_t y : {0, 333, 599}) {
      EXPECT_EQ(PixelOf(img.image, x, y), 0xFF000000u | static_cast<uint32_t>(y) << 16 | (x * step) >> 16);
    }
  }
  // During loading the back buffer is sampled as it stands.
  gSystem.EngineState = StateLoading;
  ImageHolder loading(CaptureScreenImage(800, 0));
  ASSERT_NE(loading.image, nullptr);
  EXPECT_EQ(FakePresenter::redraws, 1);
  EXPECT_EQ(PixelOf(loading.image, 799, 599), 0xFF000000u | 599u << 16 | 799u);

  EXPECT_EQ(CaptureScreenImage(0, 0), nullptr);
  EXPECT_EQ(CaptureScreenImage(-5, 0), nullptr);
}

TEST(CaptureScreenImage, NoBackBufferGivesNull) {
  EXPECT_EQ(CaptureScreenImage(800, 0), nullptr);  // the stand-in presenter has none
  ImageHolder img(MakeTestImage(4, 4));
  EXPECT_EQ(CaptureScreenInto(img.image, 0), 0);
}

TEST(CaptureScreenInto, SamplesBothAxesIntoAnyImage) {
  FakePresenter presenter;
  ImageHolder img(MakeTestImage(7, 5));
  ASSERT_EQ(CaptureScreenInto(img.image, 0), 1);
  // Seven columns give a step of 7489828, so column 6 samples 685; five rows give exactly 120, so
  // row 4 samples 480.
  const uint32_t sx = 800u * 65536u / 7u, sy = 600u * 65536u / 5u;
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 7; ++x)
      EXPECT_EQ(PixelOf(img.image, x, y), 0xFF000000u | ((y * sy) >> 16) << 16 | (x * sx) >> 16);
}

TEST(ScaleSceneImage, NearestSamplesOfTheSceneSnapshot) {
  InitThreadsAndLocks();  // the snapshot is read under SceneLock
  EXPECT_EQ(ScaleSceneImage(100, 75), nullptr);  // no snapshot yet
  std::vector<uint32_t> px(800 * 600);
  for (uint32_t y = 0; y < 600; ++y)
    for (uint32_t x = 0; x < 800; ++x) px[y * 800 + x] = y << 16 | x;
  CpuImage* snapshot = MakeTestImage(800, 600, px);
  SceneSnapshot = snapshot;
  {
    ImageHolder thumb(ScaleSceneImage(100, 75));
    ASSERT_NE(thumb.image, nullptr);
    EXPECT_EQ(thumb->flags, ImageScreenCapture);
    EXPECT_EQ(PixelOf(thumb.image, 0, 0), 0xFF000000u);
    // The scene is eight times as large on both axes, so (99, 74) samples (792, 592). The
    // snapshot's alpha is 0, and the result is forced to 0xFF.
    EXPECT_EQ(PixelOf(thumb.image, 99, 74), 0xFF000000u | 592u << 16 | 792u);
    ImageHolder full(ScaleSceneImage(800, 600));
    ASSERT_NE(full.image, nullptr);
    EXPECT_EQ(PixelOf(full.image, 799, 599), 0xFF000000u | 599u << 16 | 799u);
    // The result may be as large as the snapshot but not larger on either side; scaling up is
    // refused.
    EXPECT_EQ(ScaleSceneImage(801, 600), nullptr);
    EXPECT_EQ(ScaleSceneImage(800, 601), nullptr);
    EXPECT_EQ(ScaleSceneImage(0, 10), nullptr);
  }
  // The global only borrows the picture, so it is cleared before the picture is destroyed.
  SceneSnapshot = nullptr;
  DestroyImage(&snapshot);
}

}  // namespace
