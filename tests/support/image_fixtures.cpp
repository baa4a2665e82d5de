/*
 * Makes picture files and CpuImages in memory from pixel values that the test supplies. The PNG
 * and JPEG makers set up a library writer, feed it rows and return the collected bytes, while the
 * BMP maker lays out header, palette and padded rows itself. DecodeJpegReference turns JPEG bytes
 * back into pixels with libjpeg, to compare other decoders against. MakeTestImage and PixelOf
 * agree on four bytes per pixel, and TempFolder gives tests a place on disk for the files.
 */
#include "tests/support/image_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <jpeglib.h>
#include <png.h>

#include "foundation/byte_cursor.h"
#include "foundation/cpu_image.h"

int PngChannels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

namespace {
// libpng calls this with each piece of output; the io pointer is the Bytes object registered by
// png_set_write_fn in MakePng.
void AppendPng(png_structp png, png_bytep data, size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushPng(png_structp) {}
}  // namespace

Bytes MakePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int channels = PngChannels(spec.colourType);
  // Rounds up to whole bytes, since each PNG row starts on a byte boundary: 3 grey pixels of depth
  // 4 are 12 bits, and (12 + 7) / 8 gives 2 bytes.
  const size_t rowBytes = (static_cast<size_t>(spec.width) * channels * spec.depth + 7) / 8;
  std::vector<Bytes> rows(spec.height, Bytes(rowBytes, 0));
  for (uint32_t y = 0; y < spec.height; ++y) {
    for (uint32_t i = 0; i < spec.width * channels; ++i) {
      const size_t at = static_cast<size_t>(y) * spec.width * channels + i;
      // Samples the spec leaves out count as 0, so a short list still gives a full picture.
      const uint16_t v = at < spec.samples.size() ? spec.samples[at] : 0;
      Bytes& row = rows[y];
      if (spec.depth == 16) {
        // PNG stores 16-bit samples with the high byte first.
        row[i * 2] = static_cast<uint8_t>(v >> 8);
        row[i * 2 + 1] = static_cast<uint8_t>(v);
      } else if (spec.depth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        const size_t bit = i * spec.depth;
        // Small samples fill a byte from its high bits down. At depth 2, sample 1 starts at bit 2
        // and is shifted left by 8 - 2 - 2 = 4. A value of 2^depth or more would spill into its
        // neighbour's bits.
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - spec.depth - bit % 8));
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  // libpng reports an error in the calls below by jumping back to this point, and the caller then
  // receives an empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendPng, FlushPng);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (uint32_t c : spec.palette) {
    palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  std::vector<png_byte> alpha(spec.paletteAlpha.begin(), spec.paletteAlpha.end());
  if (!alpha.empty()) png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  if (spec.gamma > 0) png_set_gAMA(png, info, spec.gamma);
  // libpng keeps these pointers rather than copying the pixels, so rows and pointers must live
  // until png_write_png returns.
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes MakeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& pixels, int quality,
               bool withJfif) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Must follow jpeg_set_defaults, which sets this field itself.
  cinfo.write_JFIF_header = withJfif ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  if (!withJfif) {
    static const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  while (cinfo.next_scanline < height) {
    std::memcpy(row.data(), pixels.data() + static_cast<size_t>(cinfo.next_scanline) * row.size(), row.size());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  // jpeg_mem_dest allocates the buffer and may replace it as the data grows; pointer and size are
  // final only after jpeg_finish_compress. The caller owns the buffer, hence the free below.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> DecodeJpegReference(const Bytes& file, uint32_t* width, uint32_t* height, int* components) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  // The output dimensions and component count read next are set by this call.
  jpeg_start_decompress(&cinfo);
  *width = cinfo.output_width;
  *height = cinfo.output_height;
  *components = cinfo.output_components;
  std::vector<uint8_t> out(static_cast<size_t>(*width) * *height * *components);
  while (cinfo.output_scanline < cinfo.output_height) {
    // One row is requested per call, and output_scanline advances by the rows delivered, so it
    // gives the next row's place in out.
    JSAMPROW r = out.data() + static_cast<size_t>(cinfo.output_scanline) * *width * *components;
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& rows,
              const std::vector<uint32_t>& palette) {
  // A negative height marks a BMP stored top-down; the row count is its absolute value, while the
  // header keeps the sign.
  const int32_t rows_ = height < 0 ? -height : height;
  const size_t packed = static_cast<size_t>(width > 0 ? width : 0) * bits / 8;
  // BMP rows are padded to a multiple of 4 bytes. A 24-bit row 3 pixels wide has 9 packed bytes
  // and a stride of (72 + 31) / 32 * 4 = 12.
  const size_t stride = ((static_cast<size_t>(width > 0 ? width : 0) * bits + 31) / 32) * 4;
  // The 54 bytes are the 14-byte file header and the 40-byte info header; the palette follows at 4
  // bytes an entry.
  const size_t dataOffset = 54 + palette.size() * 4;
  Bytes out(dataOffset + stride * rows_, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(&out[2], static_cast<uint32_t>(out.size()));
  PutU32(&out[10], static_cast<uint32_t>(dataOffset));
  PutU32(&out[14], 40);
  PutU32(&out[18], static_cast<uint32_t>(width));
  PutU32(&out[22], static_cast<uint32_t>(height));
  PutU16(&out[26], 1);
  PutU16(&out[28], bits);
  PutU32(&out[46], static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) PutU32(&out[54 + i * 4], palette[i]);
  for (int32_t y = 0; y < rows_; ++y) {
    // Bottom-up: the first stored row is the picture's last.
    const size_t stored = height > 0 ? static_cast<size_t>(rows_ - 1 - y) : static_cast<size_t>(y);
    const size_t from = static_cast<size_t>(y) * packed;
    // Stops at the end of rows, so pixels not supplied stay 0, as does the padding.
    for (size_t i = 0; i < packed && from + i < rows.size(); ++i) out[dataOffset + stored * stride + i] = rows[from + i];
  }
  return out;
}

CpuImage* MakeTestImage(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  CpuImage* image = AllocImageHeader();
  // The pixel buffer and the row table must both exist before the image is returned: the loop
  // below writes through pixels, and PixelOf reads through rows.
  if (!image || !AllocImagePixels(image, width, height) || !BuildImageRows(image)) {
    DestroyImage(&image);
    return nullptr;
  }
  image->flags = ImageOpaque;
  for (size_t i = 0; i < pixels.size() && i < static_cast<size_t>(width) * height; ++i) {
    PutU32(image->pixels + i * 4, pixels[i]);
  }
  return image;
}

uint32_t PixelOf(const CpuImage* image, int32_t x, int32_t y) {
  const uint8_t* p = image->rows[y] + static_cast<size_t>(x) * 4;
  // Puts the word together with the lowest byte first, whatever the host's byte order: 33 22 11 FF
  // becomes 0xFF112233.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

TempFolder::TempFolder() {
  std::random_device rd;
  // Two random numbers make a clash unlikely between test programs running at once.
  path_ = std::filesystem::temp_directory_path() / ("tvs-images-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::Write(const std::string& name, const Bytes& bytes) const {
  const std::filesystem::path p = path_ / name;
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // On return the stream is destroyed, which flushes and closes the file before the caller opens
  // it by this path.
  return p;
}
