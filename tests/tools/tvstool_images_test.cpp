// tvstool's tvsi and image commands, run as a program: a picture through a TVSI file and back.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "tests/support/image_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

// The RGBA bytes of a PNG file, read by libpng alone; empty when it cannot be read.
std::vector<uint8_t> RgbaOf(const std::string& bytes, uint32_t* width, uint32_t* height) {
  // Zeroed and given the version, as libpng's simplified API requires before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // Set before the size is computed: PNG_IMAGE_SIZE depends on the format, here 4 bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return pixels;
}

}  // namespace

TEST(Tvstool, TvsiKeepsTheOutputNameAndImageReadsItBack) {
  TempGameFolder game;
  PngSpec spec;
  spec.width = 6;
  spec.height = 3;
  spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  // 6 by 3 pixels of 4 samples make 72 values. They start 7, 60, 113 and, as 53 is odd, none
  // repeats, so swapped pixels or channels, alpha included, would show.
  for (uint32_t i = 0; i < spec.width * spec.height * 4; ++i) spec.samples.push_back(static_cast<uint16_t>((i * 53 + 7) % 256));
  const Bytes png = MakePng(spec);
  game.Write("pic.png", std::string(png.begin(), png.end()));
  game.Write("SubDir/keep", "");

  ASSERT_EQ(RunTvstool({"tvsi", "pic.png", "SubDir/Out.TVF"}).exitCode, 0);
  ASSERT_TRUE(std::filesystem::exists(game.path() / "SubDir" / "Out.TVF"));
  // Shows that the output name is not lowered; this needs a file system that tells case apart.
  EXPECT_FALSE(std::filesystem::exists(game.path() / "SubDir" / "out.tvf"));
  EXPECT_EQ(game.Read("SubDir/Out.TVF").substr(0, 4), "TVSI");

  ASSERT_EQ(RunTvstool({"image", "SubDir/Out.TVF", "back.png"}).exitCode, 0);
  uint32_t w0 = 0, h0 = 0, w1 = 0, h1 = 0;
  const std::vector<uint8_t> before = RgbaOf(game.Read("pic.png"), &w0, &h0);
  const std::vector<uint8_t> after = RgbaOf(game.Read("back.png"), &w1, &h1);
  // Two failed reads would both be empty and compare equal.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(w1, w0);
  EXPECT_EQ(h1, h0);
  EXPECT_EQ(after, before);

  // A missing input must end either command with exit code 1.
  EXPECT_EQ(RunTvstool({"tvsi", "missing.png", "x.tvf"}).exitCode, 1);
  EXPECT_EQ(RunTvstool({"image", "missing.tvf", "x.png"}).exitCode, 1);
}
