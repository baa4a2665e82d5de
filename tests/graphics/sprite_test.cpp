/*
 * Checks how sprites are made, what geometry they start with and who frees their image. The makers
 * fill a SpriteGeometry whose corners ExpectModel compares, and ownership is followed through
 * ownsImage and through pixels read again after a release. SpriteFromFileTest adds a temporary
 * game folder holding one bitmap and resets the process-wide search paths and preload hooks
 * afterwards, so that later tests do not inherit them.
 */
#include "graphics/sprite.h"

#include <gtest/gtest.h>

#include <string_view>

#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "foundation/image_load.h"
#include "foundation/locks.h"
#include "foundation/preload_cache.h"
#include "graphics/graphics_services.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

// One expected vertex, with x to the right and y up from the sprite's centre.
struct ModelCorner {
  double x, y;
};

// Compares x and y of as many vertices as corners lists, starting at vertex 0. Exact equality
// works because the expected coordinates are small whole numbers, which a double holds exactly.
void ExpectModel(const SpriteGeometry* g, std::initializer_list<ModelCorner> corners, const char* label) {
  int i = 0;
  for (const ModelCorner& c : corners) {
    EXPECT_EQ(g->model[i][0], c.x) << label << " vertex " << i;
    EXPECT_EQ(g->model[i][1], c.y) << label << " vertex " << i;
    ++i;
  }
}

TEST(Sprite, AllocatedSpriteStartsOpaqueNormalAtTheOriginWithoutImage) {
  Sprite* s = AllocSprite();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->alpha, 255);
  EXPECT_EQ(s->blendMode, BlendNormal);
  EXPECT_EQ(s->x, 0);
  EXPECT_EQ(s->y, 0);
  EXPECT_EQ(s->image, nullptr);
  EXPECT_EQ(s->renderTarget, nullptr);
  // The sprite claims ownership before it has an image, so the release below runs with ownsImage
  // set and image null.
  EXPECT_EQ(s->ownsImage, 1);
  EXPECT_EQ(s->release, &ReleaseSprite);
  ASSERT_NE(s->geometry, nullptr);
  EXPECT_EQ(s->geometry->vertexCount, 0);
  EXPECT_FALSE(SpriteHasPicture(s));
  EXPECT_EQ(s->release(&s), 1);
  EXPECT_EQ(s, nullptr);
  // The first release set s to null, so the second is a refused call with result 0 and not a
  // double free.
  EXPECT_EQ(ReleaseSprite(&s), 0);
  EXPECT_EQ(ReleaseSprite(nullptr), 0);
}

TEST(Sprite, DefaultGeometryCoversThePictureExactly) {
  SpriteGeometry g;
  ASSERT_EQ(InitSpriteGeometry(&g, 800, 600), 1);
  EXPECT_EQ(g.vertexCount, 4);
  // The corners run clockwise from the top left. An even height ends one short at the bottom: 1 -
  // 300 = -299.
  ExpectModel(&g, {{-400, 300}, {400, 300}, {400, -299}, {-400, -299}}, "800 x 600");
  const int16_t u[4] = {0, 799, 799, 0}, v[4] = {0, 0, 599, 599};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g.texU[i], u[i]);
    EXPECT_EQ(g.texV[i], v[i]);
  }
  EXPECT_EQ(g.position[2], 1000);
  EXPECT_EQ(g.scale[0], 1000);
  EXPECT_EQ(g.pivot[0], 400);
  EXPECT_EQ(g.pivot[1], 300);
  // An odd height ends at -H2 instead of 1 - H2.
  ASSERT_EQ(InitSpriteGeometry(&g, 7, 5), 1);
  ExpectModel(&g, {{-3, 2}, {3, 2}, {3, -2}, {-3, -2}}, "7 x 5");
  EXPECT_EQ(InitSpriteGeometry(nullptr, 1, 1), 0);
}

TEST(Sprite, BlankSpriteOwnsARoundedImage) {
  Sprite* s = CreateBlankSprite(30, 10, 0x123456, 200);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->image, nullptr);
  EXPECT_EQ(s->image->width, 32);
  EXPECT_EQ(s->geometry->width, 32);
  EXPECT_EQ(s->geometry->height, 10);
  EXPECT_EQ(s->ownsImage, 1);
  // Column 31 exists only through the rounding from 30 to 32, so the fill must cover the rounded
  // width. Alpha 200 is 0xC8 in the top byte.
  EXPECT_EQ(PixelOf(s->image, 31, 9), 0xC8123456u);
  EXPECT_TRUE(SpriteHasPicture(s));
  ReleaseSprite(&s);  // the image goes with it (a leak shows under the address sanitizer)
  EXPECT_EQ(CreateBlankSprite(0, 10, 0, 255), nullptr);
}

TEST(Sprite, SpriteForImageLeavesTheImageToItsOwner) {
  CpuImage* image = MakeTestImage(6, 4);
  Sprite* s = CreateSpriteForImage(image);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ownsImage, 0);
  EXPECT_EQ(s->geometry->width, 6);
  ReleaseSprite(&s);
  EXPECT_EQ(PixelOf(image, 5, 3), 0u);  // still there
  DestroyImage(&image);
  EXPECT_EQ(CreateSpriteForImage(nullptr), nullptr);
}

TEST(Sprite, PieceMakersTakeTheTextureCornersAndShapeTriangles) {
  CpuImage* image = MakeTestImage(64, 64);
  // Corner texels are inclusive: 8 to 23 and 16 to 31 are 16 texels each, matching the size passed
  // below.
  const int32_t quad[4][3] = {{8, 16, 0}, {23, 16, 0}, {23, 31, 0}, {8, 31, 0}};
  Sprite* q = CreateSpriteQuad(image, quad, 16, 16);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->ownsImage, 0);
  EXPECT_EQ(q->geometry->vertexCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q->geometry->texU[i], quad[i][0]);
    EXPECT_EQ(q->geometry->texV[i], quad[i][1]);
  }
  ReleaseSprite(&q);

  constexpr double W2 = 8, H2 = 5;  // a 16 x 10 box
  // Right-angled pieces reach down to -H2, while the piece without a right angle is expected to
  // get the first three corners of the default quad, whose bottom is 1 - H2 = -4.
  const ModelCorner TL{-W2, H2}, TR{W2, H2}, BR{W2, -H2}, BL{-W2, -H2};
  struct Case {
    const char* name;
    int32_t corners[3][3];
    ModelCorner expected[3];
  } cases[] = {
      {"right angle top-left", {{0, 0, 0}, {15, 0, 0}, {0, 9, 0}}, {TL, TR, BL}},
      {"right angle bottom-right", {{15, 0, 0}, {15, 9, 0}, {0, 9, 0}}, {TR, BR, BL}},
      {"right angle bottom-left", {{0, 0, 0}, {15, 9, 0}, {0, 9, 0}}, {TL, BR, BL}},
      {"right angle top-right", {{0, 0, 0}, {15, 0, 0}, {15, 9, 0}}, {TL, TR, BR}},
      {"no right angle", {{0, 0, 0}, {7, 3, 0}, {15, 9, 0}}, {{-W2, H2}, {W2, H2}, {W2, 1 - H2}}},
  };
  for (const Case& c : cases) {
    Sprite* t = CreateSpriteTriangle(image, c.corners, 16, 10);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->geometry->vertexCount, 3) << c.name;
    ExpectModel(t->geometry, {c.expected[0], c.expected[1], c.expected[2]}, c.name);
    EXPECT_EQ(t->geometry->texU[2], c.corners[2][0]) << c.name;
    ReleaseSprite(&t);
  }
  EXPECT_EQ(CreateSpriteQuad(nullptr, quad, 16, 16), nullptr);
  EXPECT_EQ(CreateSpriteTriangle(nullptr, cases[0].corners, 16, 10), nullptr);
  DestroyImage(&image);
}

TEST(Sprite, GlyphSpriteWithoutGeometryHasNothingToDrawAndReleasesCleanly) {
  Sprite* s = AllocSprite();
  ASSERT_NE(s, nullptr);
  // ownsImage is still 1 from AllocSprite, so the release frees this image although the geometry
  // is already gone.
  s->image = MakeTestImage(4, 4);
  FreeSpriteGeometry(s);
  EXPECT_EQ(s->geometry, nullptr);
  EXPECT_FALSE(SpriteHasPicture(s));
  EXPECT_EQ(ReleaseSprite(&s), 1);
  EXPECT_FALSE(SpriteHasPicture(nullptr));
}

// Sprites from files run in a game folder with "res/" as the resource prefix.
class SpriteFromFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThreadsAndLocks();
    SetFileSearchPaths("res/", "");
    // 2 x 3 pixels of 24 bits take 18 bytes, all different, so no two pixels are alike.
    const Bytes bmp = MakeBmp(2, 3, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    game_.Write("res/pic.bmp", std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
  }
  void TearDown() override {
    ReleasePreloaded(nullptr);
    SetPreloadImageOps(nullptr);
    SetFileSearchPaths("", "");
  }
  TempGameFolder game_;
};

TEST_F(SpriteFromFileTest, LoadsTheNamedPictureOrNothing) {
  Sprite* s = CreateSpriteFromFile("pic.bmp");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ownsImage, 1);
  // The width is compared with the loaded image's own and not with the file's 2; only the height
  // is held to the file's 3.
  EXPECT_EQ(s->geometry->width, s->image->width);
  EXPECT_EQ(s->geometry->height, 3);
  ReleaseSprite(&s);
  EXPECT_EQ(CreateSpriteFromFile("none.bmp"), nullptr);
  EXPECT_EQ(CreateSpriteFromFile(nullptr), nullptr);
}

TEST_F(SpriteFromFileTest, PreloadedPictureIsSharedAndOutlivesTheSprite) {
  InstallPreloadImageOps();
  // The cache is filled under the full path, while the sprites name the file without the prefix;
  // both must lead to the same entry.
  ASSERT_EQ(PreloadFile("res/pic.bmp", 1), 1);
  Sprite* a = CreateSpriteFromFile("pic.bmp");
  Sprite* b = CreateSpriteFromFile("pic.bmp");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  CpuImage* shared = a->image;
  EXPECT_EQ(b->image, shared);
  EXPECT_EQ(shared->flags & ImagePreloaded, ImagePreloaded);
  // Read while the cache entry and both sprites hold the image, as the reference for the reads
  // after each holder lets go.
  const uint32_t pixel = PixelOf(shared, 1, 2);
  ReleaseSprite(&a);
  EXPECT_EQ(PixelOf(b->image, 1, 2), pixel);  // the other sprite still shows it
  ASSERT_EQ(ReleasePreloaded("res/pic.bmp"), 1);
  EXPECT_EQ(PixelOf(b->image, 1, 2), pixel);  // and outlives the cache entry
  ReleaseSprite(&b);                          // the last holder frees it
}

}  // namespace
