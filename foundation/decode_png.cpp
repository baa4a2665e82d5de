// PNG decoding through libpng from a memory source. libpng reports errors through our error
// function, which jumps back into DecodePngFromMemory; only plain C data lives in the frames a
// jump crosses.
//
// libpng's transformations do all the conversion: blue-green-red order, palette expansion
// (transparency kept as alpha), 16-bit samples cut to 8, a filler byte of 255 after RGB, so every
// row comes out as 4-byte pixels written straight into the image rows. That also makes
// interlaced files simple: each pass is read into the same rows.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "foundation/cpu_image.h"
#include "foundation/image_decoders.h"

namespace {

constexpr double kScreenGamma = 2.2;

struct PngMemorySource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

// A read beyond the bytes is a truncated file: fail the decode there.
void PngReadCallback(png_structp png, png_bytep destination, size_t length) {
  PngMemorySource* src = static_cast<PngMemorySource*>(png_get_io_ptr(png));
  if (!src || length > src->size - src->position) png_error(png, "truncated");
  std::memcpy(destination, src->data + src->position, length);
  src->position += length;
}

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

int DecodePngFromMemory(const uint8_t* data, size_t size, CpuImage* image) {
  if (!data || !image || image->pixels || size < 8) return 0;
  if (png_sig_cmp(data, 0, 8) != 0) return 0;
  PngMemorySource src = {data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 0;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ClearImage(image);
    return 0;
  }
  png_set_read_fn(png, &src, PngReadCallback);
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxImageSide), static_cast<png_uint_32>(kMaxImageSide));
  png_read_info(png, info);

  png_uint_32 pngWidth = 0;
  png_uint_32 pngHeight = 0;
  int depth = 0;
  int colourType = 0;
  png_get_IHDR(png, info, &pngWidth, &pngHeight, &depth, &colourType, nullptr, nullptr, nullptr);
  if ((colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_PALETTE &&
       colourType != PNG_COLOR_TYPE_RGB_ALPHA) ||
      !DecodedSizeAllowed(uint64_t{pngWidth} + (pngWidth & 1u), pngHeight)) {
    png_longjmp(png, 1);
  }
  bool alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_bgr(png);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) alpha = true;  // expansion yields RGBA
  }
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  double fileGamma = 0.0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, kScreenGamma, fileGamma);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // The image row (an even width of 4-byte pixels) must hold what libpng writes.
  const int32_t width = static_cast<int32_t>((pngWidth + 1u) & ~1u);
  if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) > static_cast<size_t>(width) * 4u ||
      !AllocImagePixelsForOverwrite(image, width, static_cast<int32_t>(pngHeight))) {
    png_longjmp(png, 1);
  }
  image->flags = alpha ? ImageFromPngAlpha : ImageFromPng;
  const size_t stride = static_cast<size_t>(width) * 4u;
  // Every pixel of the file is written by the passes below, so the block is not zeroed first
  // (a cut file fails before its pixels would be used); only the added column of an odd
  // width is never written.
  if (static_cast<png_uint_32>(width) != pngWidth) {
    for (png_uint_32 y = 0; y < pngHeight; ++y) std::memset(image->pixels + y * stride + pngWidth * 4u, 0, 4);
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < pngHeight; ++y) png_read_row(png, image->pixels + y * stride, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return 1;
}
