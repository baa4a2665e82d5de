// tvstool image NAME OUT.png: loads NAME through LoadImageFile in the current game folder
// (the working directory, its archives mounted first) and writes its pixels as an RGBA PNG.
#include <cstdio>
#include <vector>

#include <png.h>

#include "foundation/archive.h"
#include "foundation/cpu_image.h"
#include "foundation/image_load.h"
#include "tools/tvstool/commands.h"

namespace {

int WriteRgbaPng(const CpuImage* image, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Four bytes a pixel, so a width of 640 needs 2560. The buffer is built before setjmp so that an
  // error jump cannot skip over its construction.
  std::vector<png_byte> row(static_cast<size_t>(image->width) * 4);
  int ok = 0;
  // With no error handler of our own, libpng reports errors by jumping back here with a nonzero
  // value; the block is then skipped and ok is still 0.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < image->height; ++y) {
      const uint8_t* in = image->rows[y];
      for (int32_t x = 0; x < image->width; ++x, in += 4) {
        // The image holds blue, green, red, alpha while PNG wants red first: 10 20 30 255 is
        // written as 30 20 10 255.
        row[x * 4 + 0] = in[2];
        row[x * 4 + 1] = in[1];
        row[x * 4 + 2] = in[0];
        row[x * 4 + 3] = in[3];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = 1;
  }
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only at the close, so a failure here also turns the result
  // into 0.
  if (std::fclose(out) != 0) ok = 0;
  return ok;
}

int RunImage(int argc, char** argv) {
  if (argc != 3) return 2;
  ScanArchives();
  CpuImage* image = LoadImageFile(argv[1]);
  if (!image) {
    std::fprintf(stderr, "tvstool image: cannot load '%s'\n", argv[1]);
    ReleaseArchives();
    return 1;
  }
  const int ok = WriteRgbaPng(image, argv[2]);
  if (!ok) std::fprintf(stderr, "tvstool image: cannot write '%s'\n", argv[2]);
  DestroyImage(&image);
  // The archives taken in by ScanArchives are released on the failed load path as well as here.
  ReleaseArchives();
  return ok ? 0 : 1;
}

}  // namespace

TVSTOOL_COMMAND(image, "image", "NAME OUT.png   load NAME as the engine does, write it as an RGBA PNG", RunImage);
