/*
 * Tests an image file made of a fixed header and raw 4-byte pixels. An image is written, read back
 * and compared, first as a plain file and then packed as a block. The parser gets headers built by
 * RawFile, most of them with one wrong value, and must return null for sizes that are zero, too
 * large or not covered by the bytes present.
 */
#include "foundation/raw_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_cursor.h"
#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "tests/support/image_fixtures.h"

namespace {

// Flags take 16 bits at offset 8, and the four 32-bit sizes follow from offset 10, each second
// size right behind its first, so the header ends at 26. Pixel byte i holds i * 7 + 1, cut to 8
// bits, which lets a test work out the value at a position.
Bytes RawFile(uint16_t flags, uint32_t w, uint32_t w2, uint32_t h, uint32_t h2, size_t pixelBytes) {
  Bytes b(kRawImageHeaderBytes + pixelBytes, 0);
  std::memcpy(b.data(), "TVSI", 4);
  PutU32(&b[4], kRawImageWord);
  PutU16(&b[8], flags);
  PutU32(&b[10], w);
  PutU32(&b[14], w2);
  PutU32(&b[18], h);
  PutU32(&b[22], h2);
  for (size_t i = 0; i < pixelBytes; ++i) b[kRawImageHeaderBytes + i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

TEST(RawImage, WrittenFileReadsBackWithFlagsSizesAndPixels) {
  TempFolder folder;
  // The write policy accepts paths only inside the configured folders, so this must come before
  // WriteRawImage.
  SetFileSearchPaths("", folder.path().c_str());
  CpuImage* image = MakeTestImage(3, 2, {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314, 0x15161718});
  image->flags = ImageHasAlpha | ImageChanged;
  // The second sizes differ from the real 3 x 2, so a reader that mixed up the fields would be
  // noticed.
  image->secondWidth = 6;
  image->secondHeight = 4;
  const std::string path = (folder.path() / "thumb.tvf").string();
  ASSERT_EQ(WriteRawImage(image, path.c_str()), 1);

  CpuImage* back = ReadRawImage(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flags, image->flags);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->secondWidth, 6);
  EXPECT_EQ(back->secondHeight, 4);
  EXPECT_EQ(0, std::memcmp(back->pixels, image->pixels, 3 * 2 * 4));
  // Three pixels of 4 bytes make a row of 12 bytes, with no padding between rows.
  EXPECT_EQ(back->rows[1], back->pixels + 12);
  EXPECT_EQ(back->rows[7], back->pixels + 3 * 12);  // the last spare row
  DestroyImage(&back);

  // The file is exactly header plus pixels.
  FileObject file;
  ASSERT_EQ(OpenFile(&file, path.c_str()), 1);
  ASSERT_EQ(file.load(&file), 1);
  EXPECT_EQ(file.size, kRawImageHeaderBytes + 24);
  ReleaseFile(&file);

  // A TVSI file packed as a TVSF block reads back the same (the loose-file load expands it).
  const std::string packed = (folder.path() / "packed.tvf").string();
  size_t size = 0;
  uint8_t* bytes = EncodeRawImage(image, &size);
  ASSERT_EQ(OpenFile(&file, packed.c_str()), 1);
  ASSERT_EQ(file.openForWriting(&file), 1);
  // The encoded bytes become the file object's buffer. Packing has to come before the write, which
  // then takes buffer and size as pack left them.
  file.buffer = bytes;
  file.size = static_cast<uint32_t>(size);
  ASSERT_EQ(file.pack(&file), 1);
  ASSERT_EQ(file.write(&file, file.buffer, 1, file.size), file.size);
  ReleaseFile(&file);
  back = ReadRawImage(packed.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(0, std::memcmp(back->pixels, image->pixels, 3 * 2 * 4));
  DestroyImage(&back);

  DestroyImage(&image);
  // The search paths outlive this test, so they are cleared before the temporary folder goes away.
  SetFileSearchPaths("", "");
}

TEST(RawImage, WriteFailuresAreReported) {
  CpuImage* image = MakeTestImage(2, 2);
  EXPECT_EQ(WriteRawImage(nullptr, "x.tvf"), 0);
  EXPECT_EQ(WriteRawImage(image, ""), 0);
  // Outside the game and save folders the write policy refuses the path.
  EXPECT_EQ(WriteRawImage(image, "/nonexistent-folder-for-tests/x.tvf"), 0);
  DestroyImage(&image);
}

TEST(ParseRawImage, RefusesWrongOrLyingHeaders) {
  Bytes badMagic = RawFile(4, 2, 2, 2, 2, 16);
  badMagic[0] = 'X';
  Bytes badWord = RawFile(4, 2, 2, 2, 2, 16);
  const Bytes headerOnly = RawFile(4, 2, 2, 2, 2, 0);
  // Byte 7 is the top byte of the little-endian word at offset 4.
  badWord[7] = 0;
  // A 2 x 2 picture needs 2 * 2 * 4 = 16 pixel bytes, so 15 are refused. The cut header has 25 of
  // its 26 bytes, and the 16384 x 16384 picture would need 1 GiB.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"header cut", Bytes(headerOnly.begin(), headerOnly.begin() + 25)},
      {"wrong magic", badMagic},
      {"wrong word", badWord},
      {"width 0", RawFile(4, 0, 0, 2, 2, 16)},
      {"height 0", RawFile(4, 2, 2, 0, 0, 16)},
      {"width above the cap", RawFile(4, kMaxImageSide + 1, 1, 1, 1, 64)},
      {"negative width", RawFile(4, 0xFFFFFFFFu, 1, 1, 1, 64)},
      {"one pixel byte short", RawFile(4, 2, 2, 2, 2, 15)},
      {"no pixels at all", RawFile(4, 2, 2, 2, 2, 0)},
      {"a 16384 x 16384 picture in 64 bytes", RawFile(4, 0x4000, 0x4000, 0x4000, 0x4000, 64)},
      // 0x40000000 x 4 x 4 is 0 in 32 bits.
      {"size that wraps in 32 bits", RawFile(4, 0x40000000, 1, 4, 4, 64)},
      {"second width above the cap", RawFile(4, 2, 0x7FFFFFFF, 2, 2, 16)},
  };
  for (const Case& c : cases) {
    CpuImage* image = ParseRawImage(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(image, nullptr) << c.name;
    // DestroyImage has to accept a pointer to null, which is what each refused case passes.
    DestroyImage(&image);
  }
  EXPECT_EQ(ReadRawImage(nullptr), nullptr);
  EXPECT_EQ(ReadRawImage(""), nullptr);
  EXPECT_EQ(ReadRawImage("no-such-file.tvf"), nullptr);
}

TEST(ParseRawImage, TakesTheFlagsButNeverThePreloadMark) {
  const Bytes file = RawFile(ImagePreloaded | ImageHasAlpha, 1, 1, 2, 2, 8);
  CpuImage* image = ParseRawImage(file.data(), file.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->flags, ImageHasAlpha);
  // With a width of 1, row 1 starts at pixel byte 4. Bytes 4 to 7 are 0x1D, 0x24, 0x2B and 0x32,
  // read with the lowest byte first.
  EXPECT_EQ(PixelOf(image, 0, 1), 0x322B241Du);
  DestroyImage(&image);
  EXPECT_EQ(image, nullptr);
}

}  // namespace
