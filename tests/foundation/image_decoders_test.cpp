/*
 * Builds PNG, JPEG and BMP files in memory, decodes each into an image header and compares the
 * pixels with values worked out separately. The three decoders share one result: 4 bytes per pixel
 * in the order blue, green, red, alpha, rows top-down without gaps, and flags naming the source
 * format. Refused files must return 0 and leave the pixel pointer null. Expected PNG pixels come
 * from the PngSpec the file was made from, JPEG pixels from a reference decode, and BMP pixels
 * from tables written by hand.
 */
#include "foundation/image_decoders.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/byte_cursor.h"
#include "foundation/cpu_image.h"
#include "tests/support/child_process.h"
#include "tests/support/image_fixtures.h"

namespace {

// An empty header for a decoder, destroyed with the test.
struct Header {
  // The struct owns this image and frees it in its destructor, also when an ASSERT leaves the test
  // early. A copy would free it twice.
  CpuImage* image = AllocImageHeader();
  ~Header() { DestroyImage(&image); }
};

uint32_t RawPixel(const CpuImage* image, int32_t x, int32_t y) {
  // Rows follow each other without padding, so the offset uses the width of the image and not that
  // of the file: in an image 10 wide, pixel (1, 2) starts at (2 * 10 + 1) * 4 = 84. Nothing checks
  // x and y against the image, so tests assert the size first where it could differ.
  ByteCursor c(image->pixels + (static_cast<size_t>(y) * image->width + x) * 4, 4);
  return c.U32();
}

uint32_t Bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Blue is the lowest byte, matching how RawPixel() reads memory. Red 0x30, green 0x20, blue 0x10
  // and alpha 0xFF give 0xFF302010.
  return b | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(a) << 24);
}

// ---- PNG -------------------------------------------------------------------------------

struct PngCase {
  const char* name;
  int colourType;
  int depth;
  bool interlaced;
  // Has an effect only on palette pictures, where it gives some entries an alpha value.
  bool transparency;
};

PngSpec SpecFor(const PngCase& c, uint32_t width, uint32_t height) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colourType = c.colourType;
  spec.depth = c.depth;
  spec.interlaced = c.interlaced;
  const int channels = PngChannels(c.colourType);
  const uint32_t range = 1u << c.depth;
  if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
    const uint32_t entries = range > 256 ? 256 : range;
    // Entries are packed as 0xRRGGBB; entry 1 is 29, 71, 113, or 0x1D4771. The multipliers are
    // odd, so within 256 entries no channel value repeats, and a wrongly unpacked index always
    // shows up as a wrong colour.
    for (uint32_t i = 0; i < entries; ++i) spec.palette.push_back(((i * 29) % 256) << 16 | ((i * 71) % 256) << 8 | (i * 113) % 256);
    if (c.transparency) {
      // Only the first half gets alpha, rounded up: 8 of 16 entries. The rest test that entries
      // beyond the alpha list are opaque. Values are cut to a byte, so entry 7 gets 259 - 256 = 3.
      for (uint32_t i = 0; i < (entries + 1) / 2; ++i) spec.paletteAlpha.push_back(static_cast<uint8_t>(i * 37));
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int ch = 0; ch < channels; ++ch) {
        // Unsigned multiplication wraps in a defined way, so this scrambles the position into the
        // same value on every run while neighbouring pixels and channels differ.
        const uint32_t v = (x * 7919u + y * 104729u + static_cast<uint32_t>(ch) * 1299709u) * 2654435761u;
        // The remainder keeps a sample within its bit depth. For palette pictures it also keeps
        // every index inside the palette, which has exactly that many entries.
        spec.samples.push_back(static_cast<uint16_t>((v >> 7) % range));
      }
    }
  }
  return spec;
}

// What each pixel must become: 16-bit samples keep their high byte, palette entries expand,
// transparency becomes alpha, everything else is opaque.
uint32_t ExpectedPngPixel(const PngSpec& spec, uint32_t x, uint32_t y) {
  const int channels = PngChannels(spec.colourType);
  // Samples are interleaved, so a pixel starts at its index times the channel count; a palette
  // pixel has a single sample, its index.
  const uint16_t* s = &spec.samples[(static_cast<size_t>(y) * spec.width + x) * channels];
  // Taking the high byte means cutting, not rounding: 0xABFF becomes 0xAB.
  auto eight = [&](uint16_t v) { return static_cast<uint8_t>(spec.depth == 16 ? v >> 8 : v); };
  if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
    const uint32_t c = spec.palette[s[0]];
    // The alpha list may be shorter than the palette, and the entries it does not reach are
    // opaque.
    const uint8_t a = s[0] < spec.paletteAlpha.size() ? spec.paletteAlpha[s[0]] : 255;
    return Bgra(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), a);
  }
  const uint8_t a = spec.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? eight(s[3]) : 255;
  return Bgra(eight(s[0]), eight(s[1]), eight(s[2]), a);
}

TEST(DecodePng, EveryAcceptedColourTypeAndDepthMatchesPixelForPixel) {
  const PngCase cases[] = {
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
      {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
      {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
      {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
      {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
      {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
      {"palette8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"palette4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, true},
      {"rgb8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
      {"rgba16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
      {"palette2 interlaced with tRNS", PNG_COLOR_TYPE_PALETTE, 2, true, true},
  };
  // Odd widths exercise the added column and even ones its absence. Sizes below 8 matter for
  // interlacing, where some of the seven passes are then empty; a 1x1 picture has pixels in the
  // first pass only.
  const uint32_t sizes[][2] = {{9, 7}, {1, 1}, {1, 5}, {5, 1}, {16, 11}};
  for (const PngCase& c : cases) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
      const PngSpec spec = SpecFor(c, size[0], size[1]);
      const Bytes file = MakePng(spec);
      Header h;
      ASSERT_EQ(DecodePngFromMemory(file.data(), file.size(), h.image), 1);
      // Rounds up to the next even number: 9 becomes 10, while 16 stays 16.
      const int32_t evenWidth = static_cast<int32_t>((spec.width + 1) & ~1u);
      EXPECT_EQ(h.image->width, evenWidth);
      EXPECT_EQ(h.image->secondWidth, evenWidth);
      EXPECT_EQ(h.image->height, static_cast<int32_t>(spec.height));
      const bool alpha = c.colourType == PNG_COLOR_TYPE_RGB_ALPHA || c.transparency;
      EXPECT_EQ(h.image->flags, alpha ? ImageFromPngAlpha : ImageFromPng);
      // Mismatches are counted so that a broken decoder reports one failure for each picture and
      // not one for each pixel.
      int wrong = 0;
      for (uint32_t y = 0; y < spec.height; ++y) {
        for (uint32_t x = 0; x < spec.width; ++x) wrong += RawPixel(h.image, x, y) != ExpectedPngPixel(spec, x, y);
        // The column added to make the width even is transparent black.
        if (evenWidth != static_cast<int32_t>(spec.width)) wrong += RawPixel(h.image, spec.width, y) != 0;
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(DecodePng, GreyTypesAreRefused) {
  for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA}) {
    for (int depth : {8, 16}) {
      // These are well-formed files, so the refusal must come from the colour type alone.
      const Bytes file = MakePng(SpecFor({"grey", type, depth, false, false}, 4, 4));
      Header h;
      EXPECT_EQ(DecodePngFromMemory(file.data(), file.size(), h.image), 0) << type << "/" << depth;
      EXPECT_EQ(h.image->pixels, nullptr);
    }
  }
}

TEST(DecodePng, GammaTwoPointTwoOnlyWhenTheFileAsksForIt) {
  // One picture is written three times, differing only in the gamma it declares. A value of 1/2.2
  // suits a 2.2 display as it is, so those pixels must equal the ones with no gamma, whereas 1.0
  // means linear light and must be brightened.
  PngSpec plain = SpecFor({"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false}, 8, 4);
  PngSpec neutral = plain;
  neutral.gamma = 1.0 / 2.2;
  PngSpec linear = plain;
  linear.gamma = 1.0;
  Header a, b, c;
  const Bytes fa = MakePng(plain), fb = MakePng(neutral), fc = MakePng(linear);
  ASSERT_EQ(DecodePngFromMemory(fa.data(), fa.size(), a.image), 1);
  ASSERT_EQ(DecodePngFromMemory(fb.data(), fb.size(), b.image), 1);
  ASSERT_EQ(DecodePngFromMemory(fc.data(), fc.size(), c.image), 1);
  int brighter = 0;
  // Runs over the 8 x 4 pixels byte by byte; the width is even, so no column is added. Every
  // fourth byte is alpha, which gamma must not change.
  for (int32_t i = 0; i < 8 * 4 * 4; ++i) {
    const uint8_t v = a.image->pixels[i];
    EXPECT_EQ(b.image->pixels[i], v) << "byte " << i;
    if (i % 4 == 3) continue;
    // A linear 64 becomes 255 * (64 / 255)^(1 / 2.2), about 136. The tolerance of 1 allows for
    // rounding inside libpng.
    const double want = 255.0 * std::pow(v / 255.0, 1.0 / 2.2);
    EXPECT_NEAR(c.image->pixels[i], want, 1.0) << "byte " << i;
    // Black and full brightness map to themselves, so at least one sample has to rise to prove
    // that the correction happened.
    brighter += c.image->pixels[i] > v;
  }
  EXPECT_GT(brighter, 0);
}

TEST(DecodePng, BadFilesAreRefusedAndLeaveTheHeaderEmpty) {
  const Bytes good = MakePng(SpecFor({"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 16, 16));
  Bytes badCrc = good;
  // The signature takes 8 bytes, the chunk length and type 8 more and the header data 13, so the
  // checksum lies at offsets 29 to 32. Flipping a byte there leaves every header field valid.
  badCrc[30] ^= 0xFF;  // inside IHDR
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"header cut", Bytes(good.begin(), good.begin() + 20)},
      {"image data cut", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"no end chunk", Bytes(good.begin(), good.end() - 12)},
      {"header checksum wrong", badCrc},
      {"not a png", MakeBmp(1, 1, 24, {1, 2, 3})},
  };
  for (const Case& c : cases) {
    Header h;
    EXPECT_EQ(DecodePngFromMemory(c.bytes.data(), c.bytes.size(), h.image), 0) << c.name;
    // In the row without the end chunk, the 12 bytes of length, type and checksum are gone but all
    // image data is present. Pixels already decoded by then must not be left in the header.
    EXPECT_EQ(h.image->pixels, nullptr) << c.name;
    EXPECT_EQ(h.image->width, 0) << c.name;
  }
}

// ---- JPEG ------------------------------------------------------------------------------

std::vector<uint8_t> Pattern(uint32_t width, uint32_t height, int components, bool noisy) {
  std::vector<uint8_t> px;
  uint32_t state = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        // A ramp across the width, shifted for each row and component and wrapped to a byte. A
        // width of 1 divides by 1 instead of 0; at width 13, column 6 of the first row gives 6 *
        // 255 / 12 = 127.
        const uint32_t smooth = (x * 255 / (width > 1 ? width - 1 : 1) + y * 3 + c * 60) & 0xFF;
        // A fixed start makes the noise the same on every run. The top byte is used because the
        // low bits of such a generator repeat quickly. Noise compresses badly, which keeps the
        // files large.
        state = state * 214013u + 2531011u;
        px.push_back(static_cast<uint8_t>(noisy ? state >> 24 : smooth));
      }
    }
  }
  return px;
}

TEST(DecodeJpeg, GreyAndColourMatchLibjpegPixelForPixel) {
  struct Case {
    const char* name;
    uint32_t width, height;
    int components;
    bool noisy;  // large enough to need several 4096-byte refills
  } cases[] = {
      {"rgb odd size", 13, 7, 3, false},
      {"grey odd size", 13, 7, 1, false},
      {"rgb 1x1", 1, 1, 3, false},
      {"rgb many refills", 200, 150, 3, true},
      {"grey many refills", 200, 150, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeJpeg(c.width, c.height, c.components, Pattern(c.width, c.height, c.components, c.noisy), 95);
    // Guards the purpose of the noisy rows: a file that fitted into one or two refills would pass
    // without testing the later ones.
    if (c.noisy) {
      ASSERT_GT(file.size(), 2u * 4096u);
    }
    uint32_t rw = 0, rh = 0;
    int rc = 0;
    const std::vector<uint8_t> ref = DecodeJpegReference(file, &rw, &rh, &rc);
    Header h;
    ASSERT_EQ(DecodeJpeg(file.data(), file.size(), h.image), 1);
    EXPECT_EQ(h.image->flags, ImageFromJpeg);
    // JPEG widths stay as they are: 13 remains 13, where the PNG decoder would make it 14. The
    // size is asserted because the loops below index the image by the size of the reference.
    ASSERT_EQ(h.image->width, static_cast<int32_t>(c.width));
    ASSERT_EQ(h.image->height, static_cast<int32_t>(c.height));
    EXPECT_EQ(h.image->secondWidth, h.image->width);
    int wrong = 0;
    for (uint32_t y = 0; y < rh; ++y) {
      for (uint32_t x = 0; x < rw; ++x) {
        const uint8_t* r = &ref[(static_cast<size_t>(y) * rw + x) * rc];
        // A grey reference has one byte per pixel, which must appear in all three colour channels.
        // JPEG has no alpha, so each pixel is opaque.
        const uint32_t want = rc == 1 ? Bgra(r[0], r[0], r[0], 255) : Bgra(r[0], r[1], r[2], 255);
        wrong += RawPixel(h.image, x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(DecodeJpeg, OnlyJfifStreamsWithAWholeHeaderAreDecoded) {
  const Bytes good = MakeJpeg(32, 32, 3, Pattern(32, 32, 3, true), 90);
  Bytes wrongLength = good;
  wrongLength[5] = 0x11;  // APP0 length 17
  Bytes corrupt = good;
  // The first 20 bytes, start marker and JFIF segment, stay intact. The data therefore passes the
  // JFIF check, and the failure has to be caught while libjpeg reads the tables.
  for (size_t i = 20; i < 200 && i < corrupt.size(); ++i) corrupt[i] = 0xFF;
  // Start of image and the JFIF segment, then an APP1 segment whose length runs past the end.
  Bytes longSegment(good.begin(), good.begin() + 20);
  // The segment claims 0x2000 = 8192 bytes but only 3 follow its length field, so skipping it must
  // stop at the end of the data.
  for (uint8_t b : {0xFF, 0xE1, 0x20, 0x00, 1, 2, 3}) longSegment.push_back(b);
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"ten bytes of the head", Bytes(good.begin(), good.begin() + 10)},
      {"APP0 length not 16", wrongLength},
      {"Exif instead of JFIF", MakeJpeg(8, 8, 3, Pattern(8, 8, 3, false), 90, false)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 100)},
      {"segment longer than the file", longSegment},
      {"tables overwritten", corrupt},
  };
  // The check is also called directly, since a refusal by DecodeJpeg() alone would not show which
  // step refused.
  EXPECT_EQ(IsJfifData(good.data(), good.size()), 1);
  EXPECT_EQ(IsJfifData(wrongLength.data(), wrongLength.size()), 0);
  for (const Case& c : cases) {
    Header h;
    EXPECT_EQ(DecodeJpeg(c.bytes.data(), c.bytes.size(), h.image), 0) << c.name;
    EXPECT_EQ(h.image->pixels, nullptr) << c.name;
  }
}

// The source hands libjpeg an end-of-image marker when the bytes run out, as libjpeg expects.
TEST(DecodeJpeg, AFileThatEndsEarlyIsFinishedByAnEndMarker) {
  const uint32_t side = 64;
  const Bytes good = MakeJpeg(side, side, 3, Pattern(side, side, 3, true), 90);
  // The cuts below assume that the last two bytes are the end marker, so this is asserted before
  // relying on it.
  ASSERT_EQ(good[good.size() - 2], 0xFF);
  ASSERT_EQ(good[good.size() - 1], 0xD9);
  Header whole;
  ASSERT_EQ(DecodeJpeg(good.data(), good.size(), whole.image), 1);
  // Compares rows from up to but not including to against the complete picture.
  auto rowsEqual = [&](const CpuImage* image, uint32_t from, uint32_t to) {
    for (uint32_t y = from; y < to; ++y) {
      for (uint32_t x = 0; x < side; ++x) {
        if (RawPixel(image, x, y) != RawPixel(whole.image, x, y)) return false;
      }
    }
    return true;
  };
  {
    SCOPED_TRACE("only the final marker missing");
    const Bytes noEnd(good.begin(), good.end() - 2);
    Header h;
    ASSERT_EQ(DecodeJpeg(noEnd.data(), noEnd.size(), h.image), 1);
    EXPECT_TRUE(rowsEqual(h.image, 0, side));
  }
  {
    // libjpeg fills what the data does not reach; the rows before the cut are the picture's.
    SCOPED_TRACE("cut inside the scan");
    const Bytes cut(good.begin(), good.begin() + good.size() * 2 / 3);
    Header h;
    ASSERT_EQ(DecodeJpeg(cut.data(), cut.size(), h.image), 1);
    ASSERT_EQ(h.image->width, static_cast<int32_t>(side));
    ASSERT_EQ(h.image->height, static_cast<int32_t>(side));
    // A strip of 16 rows covers at least one full row of JPEG blocks. The top strip is decoded
    // before the cut and must match, while the bottom one lies behind it and must differ, which
    // shows that the cut really removed picture data.
    EXPECT_TRUE(rowsEqual(h.image, 0, 16));
    EXPECT_FALSE(rowsEqual(h.image, side - 16, side));
  }
}

// ---- Pixel budget ----------------------------------------------------------------------

// A few hundred bytes that declare a huge picture are refused before pixel memory is taken:
// the truncated-JPEG fill would otherwise produce every missing row, and a zeroed PNG block
// would be committed before the first row fails.
TEST(DecodeBudget, TinyFilesDeclaringHugePicturesCostNothing) {
  auto putBigEndian = [](Bytes* b, size_t at, uint32_t value, int bytes) {
    // The highest byte goes first: 12810 is 0x320A, so two bytes become 0x32 and 0x0A.
    for (int i = 0; i < bytes; ++i) (*b)[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
  };
  // A JPEG cut right behind its scan header, its frame saying 13824 x 12810.
  Bytes jpeg = MakeJpeg(16, 16, 3, Pattern(16, 16, 3, true), 90);
  size_t sof = 0, sos = 0;
  // Starts behind the start marker and keeps the first hit for the frame header and the scan
  // header. Both offsets are checked before use, as 0 stands for not found.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0 && !sof) sof = i;
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && !sos) sos = i;
  }
  ASSERT_TRUE(sof && sos);
  // Behind the frame marker come 2 bytes of length and 1 of precision, so the height is at 5 and
  // the width at 7.
  putBigEndian(&jpeg, sof + 5, 12810, 2);
  putBigEndian(&jpeg, sof + 7, 13824, 2);
  // The scan header's length counts its own two bytes but not the marker, hence the extra 2. The
  // final 4 keeps a few bytes of scan data, so the headers are complete and only the picture is
  // missing.
  jpeg.resize(sos + 2 + ((jpeg[sos + 2] << 8) | jpeg[sos + 3]) + 4);
  // A PNG whose header says 16384 x 16384 (its CRC mended), with the pixels of one.
  Bytes png = MakePng(PngSpec{1, 1, 2, 8, false, 0.0, {}, {}, {1, 2, 3}});
  // Width and height follow the 8-byte signature and the chunk's length and type, at offsets 16
  // and 20.
  putBigEndian(&png, 16, 16384, 4);
  putBigEndian(&png, 20, 16384, 4);
  // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12. Left as it
  // was, the file would be refused for its checksum and the size limit would go untested.
  putBigEndian(&png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)), 4);
  struct Case {
    const char* name;
    const Bytes* bytes;
    int (*decode)(const uint8_t*, size_t, CpuImage*);
  };
  const Case cases[] = {{"jpeg", &jpeg, DecodeJpeg}, {"png", &png, DecodePngFromMemory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.bytes->size(), 1000u);
    // Decoding runs in a child process so that its memory growth is measured by itself. Fully
    // decoded, the JPEG would take 13824 * 12810 * 4 bytes, about 675 MB, and the PNG 1 GB, both
    // far above the 32 MB accepted below.
    const ChildRun run = RunInChild([&] {
      Header h;
      return c.decode(c.bytes->data(), c.bytes->size(), h.image) == 0 && !h.image->pixels;
    });
    EXPECT_TRUE(run.passed);
    EXPECT_LT(run.peakGrowthKb, 32 * 1024);
  }
  // There are two limits. 4096 x 4096 and 16384 x 1024 both hold exactly 16777216 pixels and pass,
  // while 4097 x 4096 has too many. 16385 x 1 has few pixels but too long a side, and an empty
  // picture is refused as well.
  EXPECT_TRUE(DecodedSizeAllowed(4096, 4096));
  EXPECT_TRUE(DecodedSizeAllowed(16384, 1024));
  EXPECT_FALSE(DecodedSizeAllowed(4097, 4096));
  EXPECT_FALSE(DecodedSizeAllowed(16385, 1));
  EXPECT_FALSE(DecodedSizeAllowed(0, 1));
}

// ---- BMP -------------------------------------------------------------------------------

TEST(DecodeBmp, BottomUpRowsAndPalettes) {
  struct Case {
    const char* name;
    int32_t width, height;
    uint16_t bits;
    std::vector<uint8_t> rows;  // top-down, packed
    std::vector<uint32_t> palette;
    std::vector<uint32_t> want;  // 0xAARRGGBB, top-down
  } cases[] = {
      {"24-bit 1x1 stored 10 20 30", 1, 1, 24, {0x10, 0x20, 0x30}, {}, {0xFF302010}},
      {"24-bit 3x2 with row padding", 3, 2, 24,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {},
       {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0D0C0B, 0xFF100F0E, 0xFF131211}},
      {"8-bit 3x2 palette", 3, 2, 8, {0, 1, 2, 3, 2, 1}, {0x112233, 0x445566, 0x778899, 0xAABBCC},
       {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFF778899, 0xFF445566}},
      {"32-bit 2x1, fourth byte ignored", 2, 1, 32, {1, 2, 3, 0, 4, 5, 6, 77}, {}, {0xFF030201, 0xFF060504}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are given top-down and packed, while the file stores them bottom-up and padded to 4
    // bytes: a 24-bit row of 3 pixels grows from 9 to 12. A decoder that missed either would shift
    // or swap the pixels of the 3x2 rows.
    const Bytes file = MakeBmp(c.width, c.height, c.bits, c.rows, c.palette);
    Header h;
    ASSERT_EQ(DecodeBmp(file.data(), file.size(), h.image), 1);
    EXPECT_EQ(h.image->flags, ImageFromBmp);
    ASSERT_EQ(h.image->width, c.width);
    ASSERT_EQ(h.image->height, c.height);
    // The flat index is split into column and row; at width 3, index 4 is pixel (1, 1).
    for (int32_t i = 0; i < c.width * c.height; ++i) EXPECT_EQ(RawPixel(h.image, i % c.width, i / c.width), c.want[i]) << i;
  }
}

TEST(DecodeBmp, MalformedOrUnsupportedFilesAreRefused) {
  const Bytes rgb = MakeBmp(3, 2, 24, std::vector<uint8_t>(18, 7));
  const Bytes pal = MakeBmp(3, 2, 8, {0, 1, 0, 1, 0, 1}, {0x000000, 0xFFFFFF});
  // The file is taken by value, so each row damages its own copy and the base files stay valid for
  // the next.
  auto patched16 = [](Bytes b, size_t at, uint16_t v) { PutU16(&b[at], v); return b; };
  auto patched32 = [](Bytes b, size_t at, uint32_t v) { PutU32(&b[at], v); return b; };
  Bytes badIndex = pal;
  // The two headers take 54 bytes and the two palette entries 8, so this is the first pixel byte.
  badIndex[54 + 8] = 5;  // the first stored pixel names entry 5 of 2
  // The patched offsets are those of the standard headers: 10 data offset, 14 header size, 18
  // width, 22 height, 28 bits per pixel, 30 compression, 46 palette entries. Each row breaks one
  // rule of an otherwise valid file. The data offset 0xFFFFFFF0 also tests for wrapping: adding
  // the 24 bytes of pixel rows in 32 bits would give 8, which looks like a place inside the file.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"53 bytes", Bytes(rgb.begin(), rgb.begin() + 53)},
      {"no BM", patched16(rgb, 0, 0x4141)},
      {"1-bit", patched16(rgb, 28, 1)},
      {"4-bit", patched16(rgb, 28, 4)},
      {"16-bit", patched16(rgb, 28, 16)},
      {"RLE8 compression", patched32(pal, 30, 1)},
      {"bit fields", patched32(patched16(rgb, 28, 32), 30, 3)},
      {"top-down", patched32(rgb, 22, static_cast<uint32_t>(-2))},
      {"width 0", patched32(rgb, 18, 0)},
      {"height 0", patched32(rgb, 22, 0)},
      {"width beyond the cap", patched32(rgb, 18, 0x7FFFFFFF)},
      {"rows past the end", Bytes(rgb.begin(), rgb.end() - 1)},
      {"data offset past the end", patched32(rgb, 10, 0xFFFFFFF0u)},
      {"palette index outside the palette", badIndex},
      {"palette past the end", patched32(pal, 46, 256)},
      {"core header", patched32(rgb, 14, 12)},
  };
  for (const Case& c : cases) {
    Header h;
    EXPECT_EQ(DecodeBmp(c.bytes.data(), c.bytes.size(), h.image), 0) << c.name;
    EXPECT_EQ(h.image->pixels, nullptr) << c.name;
  }
}

}  // namespace
