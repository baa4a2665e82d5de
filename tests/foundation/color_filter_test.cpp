/*
 * Applies colour filters and shades to small images and compares the pixels with values worked out
 * by hand. The first effect on an image keeps a copy of the original pixels in its unfiltered
 * field, and filterKey and shadeKey record what is in force. Restoring one effect goes back to
 * that copy and applies the other one again if it is still set; once neither is left, the copy is
 * dropped. The tests follow these fields as closely as the pixels, since a later restore depends
 * on them.
 */
#include "foundation/color_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/cpu_image.h"
#include "tests/support/image_fixtures.h"

namespace {

// Reads row by row over the image's own width, so a width that was rounded up counts in full and
// the spare rows are left out.
std::vector<uint32_t> Pixels(const CpuImage* image) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) out.push_back(PixelOf(image, x, y));
  return out;
}

// The values fit v * weight / 256 with each product cut on its own: for 255 that is 76, 150 and
// 27. They add up to 253, which is why white turns to 0xFD below and not 0xFF.
TEST(LuminanceTables, WeightsAreRoundedDownEachOnItsOwn) {
  EXPECT_EQ(InitLuminanceTables(), 1);
  EXPECT_EQ(gGreyLuminance.w77[255], 76);
  EXPECT_EQ(gGreyLuminance.w151[255], 150);
  EXPECT_EQ(gGreyLuminance.w28[255], 27);
  EXPECT_EQ(0, std::memcmp(&gGreyLuminance, &gSepiaLuminance, sizeof gGreyLuminance));
}

TEST(ColorFilter, EachFilterOnSinglePixels) {
  // Mid grey 0x80 gives 38 + 75 + 14 = 127, or 0x7F. Sepia then adds 30 to red and green (0x9D),
  // and the blue tone adds 20 to green and 80 to blue (0x93, 0xCF); sums above 255 stop at 255.
  // Alpha passes through unchanged.
  struct Case {
    const char* name;
    uint32_t key;
    uint32_t in, out;  // 0xAARRGGBB
  } cases[] = {
      {"grey white", FilterKeyMonochrome, 0xFFFFFFFF, 0xFFFDFDFD},
      {"grey red weighs 28", FilterKeyMonochrome, 0xFFFF0000, 0xFF1B1B1B},
      {"grey blue weighs 77", FilterKeyMonochrome, 0x800000FF, 0x804C4C4C},
      {"grey green", FilterKeyMonochrome, 0x0000FF00, 0x00969696},
      {"sepia mid grey", FilterKeySepia, 0xFF808080, 0xFF9D9D7F},
      {"sepia white saturates", FilterKeySepia, 0xFFFFFFFF, 0xFFFFFFFD},
      {"sepia black", FilterKeySepia, 0x10000000, 0x101E1E00},
      {"blue tone mid grey", FilterKeyNocterBlue, 0xFF808080, 0xFF7F93CF},
      {"blue tone white saturates", FilterKeyNocterBlue, 0xFFFFFFFF, 0xFFFDFFFF},
      {"blue tone black", FilterKeyNocterBlue, 0xFF000000, 0xFF001450},
      {"negative keeps alpha", FilterKeyNegaPosi, 0x80123456, 0x80EDCBA9},
  };
  for (const Case& c : cases) {
    CpuImage* image = MakeTestImage(1, 1, {c.in});
    ASSERT_EQ(ApplyColorFilter(c.key, image), 1) << c.name;
    EXPECT_EQ(PixelOf(image, 0, 0), c.out) << c.name;
    EXPECT_EQ(image->filterKey, c.key) << c.name;
    ASSERT_NE(image->unfiltered, nullptr);
    EXPECT_EQ(PixelOf(image->unfiltered, 0, 0), c.in) << c.name;
    DestroyImage(&image);
  }
}

// One image goes through all the calls, so a refusal that left a key or a copy behind would show
// at the end. Restoring is refused here because nothing has been applied; 764 is a valid shade
// key, so that call fails only for its null image.
TEST(ColorFilter, RefusalsChangeNothing) {
  CpuImage* image = MakeTestImage(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(ApplyColorFilter(FilterKeyMonochrome, nullptr), 0);
  EXPECT_EQ(ApplyColorFilter(12345, image), 0);
  EXPECT_EQ(ApplyColorFilter(FilterKeyNull, image), 0);  // never filtered
  EXPECT_EQ(ShadeImage(image, ShadeKeyRestore), 0);
  EXPECT_EQ(ShadeImage(image, FilterKeyNull), 0);
  EXPECT_EQ(ShadeImage(image, 1), 0);
  EXPECT_EQ(ShadeImage(nullptr, 764), 0);
  EXPECT_EQ(image->unfiltered, nullptr);
  EXPECT_EQ(image->filterKey, 0u);
  EXPECT_EQ(image->shadeKey, 0u);
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{1, 2, 3, 4}));
  DestroyImage(&image);
}

// Every byte of every pixel holds the same value v, so a table can show one number a pixel.
std::vector<uint32_t> Splat(const std::vector<uint8_t>& values) {
  std::vector<uint32_t> out;
  // Alpha gets the value too, so the tests also cover averaging of the fourth byte: 90 becomes
  // 0x5A5A5A5A.
  for (uint8_t v : values) out.push_back(v * 0x01010101u);
  return out;
}

// A pass sets each inner pixel to the mean of its 3x3 block, and the edges are copied from their
// neighbours only after the last pass. With 90 in the centre, one pass gives 90 / 9 = 10; the
// second still sees zeros around it and gives 10 / 9 = 1. Copying edges between passes would leave
// 10.
TEST(ShadeImage, BoxPassesInPlaceThenEdgeCopies) {
  struct Case {
    const char* name;
    uint32_t key;
    int32_t w, h;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {"3x3 one pass", 764, 3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 10}},
      {"3x3 two passes", 376, 3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      // The second inner pixel already sees the first one's new value (10, not 90).
      {"4x3 works in place", 764, 4, 3, {0, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 0},
       {10, 10, 1, 1, 10, 10, 1, 1, 10, 10, 1, 1}},
      {"1x1 unchanged", 764, 1, 1, {77}, {77}},
      {"1x4 copies rows only", 764, 1, 4, {1, 2, 3, 4}, {2, 2, 3, 3}},
      {"4x1 copies pixels only", 764, 4, 1, {1, 2, 3, 4}, {2, 2, 3, 3}},
      {"2x2 is not averaged", 464, 2, 2, {1, 2, 3, 4}, {4, 4, 4, 4}},
      {"2x3 is not averaged", 764, 2, 3, {1, 2, 3, 4, 5, 6}, {4, 4, 4, 4, 4, 4}},
  };
  // An image under three pixels wide or high has no inner pixels, so only the copies act. For 2x2,
  // the rows become 3 4 and 3 4, then the left column takes the right one's 4.
  for (const Case& c : cases) {
    CpuImage* image = MakeTestImage(c.w, c.h, Splat(c.in));
    ASSERT_EQ(ShadeImage(image, c.key), 1) << c.name;
    EXPECT_EQ(Pixels(image), Splat(c.out)) << c.name;
    EXPECT_EQ(image->shadeKey, c.key) << c.name;
    EXPECT_EQ(Pixels(image->unfiltered), Splat(c.in)) << c.name;
    DestroyImage(&image);
  }
  // The keys are not in the order of their strength, so the two lists are paired by index and must
  // stay the same length as the loop's 7.
  const uint32_t keys[] = {764, 376, 449, 683, 381, 769, 464};
  const int passes[] = {1, 2, 4, 8, 16, 24, 32};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ShadePasses(keys[i]), passes[i]);
}

// Gives twenty different opaque colours, so a pixel that ends up in the wrong place is noticed.
std::vector<uint32_t> Picture() {
  std::vector<uint32_t> px;
  for (uint32_t i = 0; i < 5 * 4; ++i) px.push_back(0xFF000000u | (i * 0x0B1D37u & 0xFFFFFFu));
  return px;
}

TEST(ColorFilter, RestoreBringsBackThePixelsAndReappliesTheOtherFilter) {
  const std::vector<uint32_t> original = Picture();
  CpuImage* reference = MakeTestImage(5, 4, original);

  // Grey, then NULL: the unfiltered pixels return in the image's own block.
  CpuImage* image = MakeTestImage(5, 4, original);
  // Kept to show that a restore copies back into the same block, so pointers into the pixels stay
  // valid.
  uint8_t* pixels = image->pixels;
  ASSERT_EQ(ApplyColorFilter(FilterKeyMonochrome, image), 1);
  EXPECT_NE(Pixels(image), original);
  ASSERT_EQ(ApplyColorFilter(FilterKeyNull, image), 1);
  EXPECT_EQ(Pixels(image), original);
  EXPECT_EQ(image->filterKey, 0u);
  EXPECT_EQ(image->unfiltered, nullptr);
  EXPECT_EQ(image->pixels, pixels);
  EXPECT_EQ(image->width, 5);

  // Negative twice: the pixels are the unfiltered ones, the copy is still there.
  ASSERT_EQ(ApplyColorFilter(FilterKeyNegaPosi, image), 1);
  // The filter works on the current pixels, and 255 - (255 - v) is v again. The image still counts
  // as filtered until it is restored.
  ASSERT_EQ(ApplyColorFilter(FilterKeyNegaPosi, image), 1);
  EXPECT_EQ(Pixels(image), original);
  EXPECT_NE(image->unfiltered, nullptr);
  ASSERT_EQ(ApplyColorFilter(FilterKeyNull, image), 1);

  // Shade 2, grey, shade restore: the grey picture without shade.
  ASSERT_EQ(ShadeImage(image, 376), 1);
  ASSERT_EQ(ApplyColorFilter(FilterKeyMonochrome, image), 1);
  ASSERT_EQ(ShadeImage(image, ShadeKeyRestore), 1);
  // The reference was not shaded, so it shows what grey alone gives.
  FilterMonochrome(reference);
  EXPECT_EQ(Pixels(image), Pixels(reference));
  EXPECT_EQ(image->shadeKey, 0u);
  EXPECT_EQ(image->filterKey, FilterKeyMonochrome);

  // And NULL on the colour filter leaves the original.
  ASSERT_EQ(ApplyColorFilter(FilterKeyNull, image), 1);
  EXPECT_EQ(Pixels(image), original);
  EXPECT_EQ(image->unfiltered, nullptr);

  // Shade, sepia, colour restore: the shade comes back on the original.
  ASSERT_EQ(ShadeImage(image, 764), 1);
  const std::vector<uint32_t> shaded = Pixels(image);
  ASSERT_EQ(ApplyColorFilter(FilterKeySepia, image), 1);
  // Sepia was laid over the shaded pixels, so removing it means starting from the original and
  // running the shade again from shadeKey.
  ASSERT_EQ(ApplyColorFilter(FilterKeyNull, image), 1);
  EXPECT_EQ(Pixels(image), shaded);
  EXPECT_EQ(image->shadeKey, 764u);
  DestroyImage(&image);
  DestroyImage(&reference);
}

TEST(ColorFilter, RestoreOnARoundedWidthImageKeepsItsStride) {
  CpuImage* image = CreateImage(5, 3, 0x336699, 200);
  ASSERT_EQ(image->width, 8);
  const std::vector<uint32_t> before = Pixels(image);
  uint8_t** rows = image->rows;
  ASSERT_EQ(ApplyColorFilter(FilterKeySepia, image), 1);
  ASSERT_EQ(ShadeImage(image, 449), 1);
  ASSERT_EQ(ApplyColorFilter(FilterKeyNull, image), 1);
  // FilterKeyNull takes the shade off as well, as ShadeKeyRestore does above.
  ASSERT_EQ(ShadeImage(image, FilterKeyNull), 1);
  EXPECT_EQ(image->width, 8);
  EXPECT_EQ(image->rows, rows);
  EXPECT_EQ(Pixels(image), before);
  DestroyImage(&image);
}

}  // namespace
