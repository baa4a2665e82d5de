// BMP decoding: uncompressed bottom-up files of 8, 24 or 32 bits. Every offset and size in the
// header is checked against the bytes before a pixel is read.
#include <cstring>

#include "foundation/byte_cursor.h"
#include "foundation/cpu_image.h"
#include "foundation/image_decoders.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint32_t kCompressionNone = 0;  // BI_RGB

}  // namespace

int DecodeBmp(const uint8_t* data, size_t size, CpuImage* image) {
  if (!data || !image || image->pixels || size < kFileHeaderBytes + kInfoHeaderBytes) return 0;
  if (data[0] != 'B' || data[1] != 'M') return 0;
  ByteCursor cur(data, size);
  cur.Seek(10);
  const uint32_t dataOffset = cur.U32();
  const uint32_t headerSize = cur.U32();
  const int32_t width = cur.I32();
  const int32_t height = cur.I32();
  cur.Skip(2);  // planes
  const uint16_t bits = cur.U16();
  const uint32_t compression = cur.U32();
  cur.Skip(12);  // image size, resolution
  const uint32_t coloursUsed = cur.U32();
  if (!cur.ok() || headerSize < kInfoHeaderBytes || compression != kCompressionNone) return 0;
  if (bits != 8 && bits != 24 && bits != 32) return 0;
  // Top-down files (negative height) are not supported.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return 0;

  const uint8_t* palette = nullptr;
  uint32_t paletteCount = 0;
  if (bits == 8) {
    paletteCount = coloursUsed == 0 ? 256u : coloursUsed;
    if (paletteCount > 256u) return 0;
    const uint64_t paletteStart = kFileHeaderBytes + static_cast<uint64_t>(headerSize);
    if (paletteStart + static_cast<uint64_t>(paletteCount) * 4u > size) return 0;
    palette = data + paletteStart;
  }
  // Rows are padded to 4 bytes; all of them must lie inside the bytes.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31u) / 32u) * 4u;
  if (static_cast<uint64_t>(dataOffset) + stride * static_cast<uint64_t>(height) > size) return 0;
  if (!AllocImagePixels(image, width, height)) return 0;
  image->flags = ImageFromBmp;

  const size_t bytesPerPixel = bits / 8u;
  for (int32_t y = 0; y < height; ++y) {
    // Image row 0 is the last stored row.
    const uint8_t* in = data + dataOffset + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* out = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4u;
    for (int32_t x = 0; x < width; ++x, out += 4, in += bytesPerPixel) {
      const uint8_t* bgr = in;
      if (palette) {
        if (*in >= paletteCount) {
          ClearImage(image);
          return 0;
        }
        bgr = palette + static_cast<size_t>(*in) * 4u;
      }
      out[0] = bgr[0];
      out[1] = bgr[1];
      out[2] = bgr[2];
      out[3] = 255;
    }
  }
  return 1;
}
