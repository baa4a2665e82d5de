/*
 * Writes small image files into a temporary folder, loads them by name and compares the pixels,
 * width and flags that come back. The builders at the top turn plain colours into file bytes, so
 * that one pixel can tell which file or buffer supplied a picture. The loader is then driven
 * through its other sources: the back buffer behind PresentFunctions, the two snapshot globals,
 * and images shared through the preload cache. These sources, the search paths and the working
 * directory are process-wide state, so the fixture and the screen test put them back at their end.
 */
#include "foundation/image_load.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "foundation/image_decoders.h"
#include "foundation/locks.h"
#include "foundation/preload_cache.h"
#include "foundation/raw_image.h"
#include "foundation/memory_block.h"
#include "graphics/graphics_services.h"
#include "tests/support/image_fixtures.h"

namespace {

// The samples are one flat run of bytes, three for each pixel: a 3 by 2 picture gets 18.
Bytes SolidPng(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.colourType = PNG_COLOR_TYPE_RGB;
  for (uint32_t i = 0; i < w * h; ++i) spec.samples.insert(spec.samples.end(), {r, g, b});
  return MakePng(spec);
}

Bytes Tvsi(uint32_t colour) {
  CpuImage* image = MakeTestImage(2, 2, std::vector<uint32_t>(4, colour));
  size_t size = 0;
  // The encoded block belongs to the caller and goes back through FreeBlock, so its bytes are
  // copied into the vector first.
  uint8_t* bytes = EncodeRawImage(image, &size);
  Bytes out(bytes, bytes + size);
  FreeBlock(bytes);
  DestroyImage(&image);
  return out;
}

// Runs in a fresh game folder (the working directory) with "res/" as ResourcePathPrefix.
class LoadImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThreadsAndLocks();
    // Kept before the switch below, so that TearDown can leave the temporary folder before folder_
    // is destroyed with the fixture.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    std::filesystem::create_directories("res");
    SetFileSearchPaths("res/", "");
  }
  void TearDown() override {
    // Entries are released while the image operations are still installed; clearing the operations
    // first would leave this release without them.
    ReleasePreloaded(nullptr);
    SetPreloadImageOps(nullptr);
    SetFileSearchPaths("", "");
    std::filesystem::current_path(saved_);
  }
  TempFolder folder_;
  std::filesystem::path saved_;
};

TEST_F(LoadImageFileTest, EveryFormatLoadsWithItsRowTable) {
  folder_.Write("res/a.png", SolidPng(3, 2, 10, 20, 30));
  folder_.Write("res/a.jpg", MakeJpeg(4, 4, 1, std::vector<uint8_t>(16, 200)));
  folder_.Write("res/a.bmp", MakeBmp(1, 1, 24, {0x10, 0x20, 0x30}));
  folder_.Write("res/a.tvf", Tvsi(0x80112233));
  // The loaded width can differ from that of the file: the PNG is written 3 pixels wide and
  // expected as 4, while the 1 pixel BMP stays 1. firstPixel holds alpha, red, green and blue from
  // the high byte down, so 10, 20, 30 becomes 0xFF0A141E. The BMP stores blue first, which turns
  // its bytes 0x10, 0x20, 0x30 into 0xFF302010. The raw file keeps its own alpha of 0x80.
  struct Case {
    const char* name;
    int32_t width;
    uint16_t flags;
    uint32_t firstPixel;
  } cases[] = {
      {"a.png", 4, ImageFromPng, 0xFF0A141E},
      {"a.jpg", 4, ImageFromJpeg, 0xFFC8C8C8},
      {"a.bmp", 1, ImageFromBmp, 0xFF302010},
      {"a.tvf", 2, ImageOpaque, 0x80112233},
  };
  for (const Case& c : cases) {
    CpuImage* image = LoadImageFile(c.name);
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->flags, c.flags) << c.name;
    ASSERT_NE(image->rows, nullptr) << c.name;
    EXPECT_EQ(PixelOf(image, 0, 0), c.firstPixel) << c.name;
    // Goes through the function pointer that the image carries, where the other tests call
    // DestroyImage.
    EXPECT_EQ(image->destroy(&image), 1);
  }
}

// With "res/" in front, the overlong name at the end has kFilePathSize + 2 characters, too many
// even before its NUL is counted.
TEST_F(LoadImageFileTest, FailuresGiveNull) {
  folder_.Write("res/junk.png", Bytes(100, 0x42));
  folder_.Write("res/exif.jpg", MakeJpeg(8, 8, 3, std::vector<uint8_t>(192, 9), 90, false));
  folder_.Write("res/empty.png", {});
  for (const char* name : {"junk.png", "exif.jpg", "empty.png", "missing.png", ""}) {
    EXPECT_EQ(LoadImageFile(name), nullptr) << name;
  }
  EXPECT_EQ(LoadImageFile(nullptr), nullptr);
  // A name that does not fit the file object with its prefix is refused, not cut.
  EXPECT_EQ(LoadImageFile(std::string(kFilePathSize - 2, 'a').c_str()), nullptr);
}

// The files share a name and differ in colour: red means the search prefix was applied, blue that
// "file:" bypassed it and reached the working directory.
TEST_F(LoadImageFileTest, FileNamesIgnoreThePrefix) {
  folder_.Write("res/pic.png", SolidPng(2, 1, 255, 0, 0));
  folder_.Write("pic.png", SolidPng(2, 1, 0, 0, 255));
  CpuImage* prefixed = LoadImageFile("pic.png");
  CpuImage* direct = LoadImageFile("file:pic.png");
  ASSERT_NE(prefixed, nullptr);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(PixelOf(prefixed, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelOf(direct, 0, 0), 0xFF0000FFu);
  DestroyImage(&prefixed);
  DestroyImage(&direct);
}

TEST_F(LoadImageFileTest, RawImagesAreParsedFromTheBytesAlreadyLoaded) {
  // The file below the prefix is the one named; the same name without the prefix is another.
  folder_.Write("res/t.tvf", Tvsi(0xFF0000AA));
  folder_.Write("t.tvf", Tvsi(0xFF0000BB));
  CpuImage* image = LoadImageFile("t.tvf");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(PixelOf(image, 1, 1), 0xFF0000AAu);
  DestroyImage(&image);
}

std::vector<uint32_t> gBackBuffer;
// Hands out the vector's own storage, so gBackBuffer must already hold 800 * 600 pixels and must
// not be resized while a capture reads it.
int FakeBackBuffer(uint32_t* w, uint32_t* h, uint32_t** p) {
  *w = 800;
  *h = 600;
  *p = gBackBuffer.data();
  return 1;
}
void NoRelease() {}

TEST_F(LoadImageFileTest, SpecialNamesCaptureTheScreenOrCopyTheSnapshots) {
  // Without a presenter "SCREEN" falls through to a file of that name.
  folder_.Write("res/SCREEN", SolidPng(2, 2, 1, 2, 3));
  CpuImage* image = LoadImageFile("SCREEN");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->flags, ImageFromPng);
  DestroyImage(&image);

  // The alpha byte is 0 here but 0xFF in the pixel expected below: a capture comes out opaque.
  gBackBuffer.assign(800 * 600, 0x00123456);
  const PresentFunctionTable saved = PresentFunctions;
  PresentFunctions.GetBackBuffer = FakeBackBuffer;
  PresentFunctions.ReleaseBackBuffer = NoRelease;
  for (const char* name : {"SCREEN", "VIDEO", "SCENE"}) {
    image = LoadImageFile(name);  // no snapshots yet: all three sample the back buffer
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->flags, ImageScreenCapture) << name;
    EXPECT_EQ(image->width, 800) << name;
    EXPECT_EQ(PixelOf(image, 799, 599), 0xFF123456u) << name;
    DestroyImage(&image);
  }
  // Both colours differ from the back buffer's 0x123456, so the pixels show that "VIDEO" now reads
  // ScreenSnapshot and "SCENE" reads SceneSnapshot.
  CpuImage* screen = CreateImage(800, 600, 0xAAAAAA, 255);
  CpuImage* scene = CreateImage(800, 600, 0x555555, 255);
  ScreenSnapshot = screen;
  SceneSnapshot = scene;
  CpuImage* video = LoadImageFile("VIDEO");
  CpuImage* sceneCopy = LoadImageFile("SCENE");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(sceneCopy, nullptr);
  EXPECT_NE(video, screen);
  EXPECT_EQ(video->flags, ImageScreenCapture);
  EXPECT_EQ(PixelOf(video, 10, 10), 0xFFAAAAAAu);
  EXPECT_EQ(PixelOf(sceneCopy, 799, 599), 0xFF555555u);
  DestroyImage(&video);
  DestroyImage(&sceneCopy);
  // Cleared before the images are destroyed, so that the globals do not point at freed memory.
  ScreenSnapshot = SceneSnapshot = nullptr;
  DestroyImage(&screen);
  DestroyImage(&scene);
  PresentFunctions = saved;
}

TEST_F(LoadImageFileTest, PreloadedImagesAreSharedAndOutliveTheirEntry) {
  folder_.Write("res/bg.png", SolidPng(4, 4, 9, 8, 7));
  InstallPreloadImageOps();
  // The file is preloaded under its full path, prefix included, and a load of plain "bg.png" must
  // still find that entry.
  ASSERT_EQ(PreloadFile("res/bg.png", 1), 1);
  CpuImage* first = LoadImageFile("bg.png");
  CpuImage* second = LoadImageFile("bg.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->flags & ImagePreloaded, ImagePreloaded);
  // Gives up one holder and clears the pointer passed in; first still refers to the same picture,
  // which must stay readable.
  EXPECT_EQ(DestroyImage(&second), 1);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(PixelOf(first, 3, 3), 0xFF090807u);
  // UnloadFile while a holder still shows the picture: the image stays until it lets go.
  ASSERT_EQ(ReleasePreloaded("res/bg.png"), 1);
  EXPECT_EQ(PixelOf(first, 3, 3), 0xFF090807u);
  EXPECT_EQ(DestroyImage(&first), 1);  // the last holder: freed (a leak or a reuse shows under ASan)
  // Afterwards the name loads from the file again, as a private image.
  CpuImage* again = LoadImageFile("bg.png");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->flags & ImagePreloaded, 0);
  DestroyImage(&again);
}

}  // namespace
