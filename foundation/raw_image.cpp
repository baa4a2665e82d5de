/*
 * Converts between pictures in memory and a flat byte form, a fixed header with the pixels behind
 * it. Reading loads the file, checks the header and copies the pixels into a new image; writing
 * builds the whole file in one block first and then hands that block to a file object.
 * ParseRawImage and EncodeRawImage do the byte work without touching a file, and must agree on the
 * offset of each field. The image or block they return belongs to the caller.
 */
#include "foundation/raw_image.h"

#include <cstring>

#include "foundation/byte_cursor.h"
#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"

namespace {

// Tested while still unsigned, so a stored side with its top bit set is refused here and cannot
// turn into a negative int32_t later.
bool SideOk(uint32_t side) { return side > 0 && side <= static_cast<uint32_t>(kMaxImageSide); }
// The second size is only a record of what the image stands for; 0 is tolerated.
bool SecondSideOk(uint32_t side) { return side <= static_cast<uint32_t>(kMaxImageSide); }

}  // namespace

CpuImage* ParseRawImage(const uint8_t* data, size_t size) {
  if (!data || size < kRawImageHeaderBytes) return nullptr;
  ByteCursor cur(data, size);
  uint8_t magic[4];
  cur.Read(magic, 4);
  const uint32_t word = cur.U32();
  const uint16_t flags = cur.U16();
  const uint32_t width = cur.U32();
  const uint32_t secondWidth = cur.U32();
  const uint32_t height = cur.U32();
  const uint32_t secondHeight = cur.U32();
  if (!cur.ok() || std::memcmp(magic, "TVSI", 4) != 0 || word != kRawImageWord) return nullptr;
  if (!SideOk(width) || !SideOk(height) || !SecondSideOk(secondWidth) || !SecondSideOk(secondHeight)) {
    return nullptr;
  }
  // Widened to 64 bits before multiplying, so the product cannot wrap and slip through the test
  // below. A 2 x 3 picture needs 24 bytes; surplus bytes behind the pixels are ignored.
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * 4u * height;
  if (pixelBytes > cur.remaining()) return nullptr;

  CpuImage* image = AllocImageHeader();
  if (!image) return nullptr;
  if (!AllocImagePixels(image, static_cast<int32_t>(width), static_cast<int32_t>(height)) ||
      !BuildImageRows(image)) {
    DestroyImage(&image);
    return nullptr;
  }
  std::memcpy(image->pixels, cur.current(), static_cast<size_t>(pixelBytes));
  // EncodeRawImage stores the flags unmasked, so a file made from a cached image can carry this
  // bit.
  image->flags = static_cast<uint16_t>(flags & ~ImagePreloaded);
  image->secondWidth = static_cast<int32_t>(secondWidth);
  image->secondHeight = static_cast<int32_t>(secondHeight);
  return image;
}

CpuImage* ReadRawImage(const char* path) {
  if (!path || !*path) return nullptr;
  FileObject file;
  if (!OpenFile(&file, path)) return nullptr;
  CpuImage* image = nullptr;
  // Parsing copies the pixels, so the file buffer can be released right after, whether or not an
  // image came out.
  if (file.load && file.load(&file)) image = ParseRawImage(file.buffer, file.size);
  ReleaseFile(&file);
  return image;
}

uint8_t* EncodeRawImage(const CpuImage* image, size_t* size) {
  if (!image || !image->pixels || !size || image->width <= 0 || image->height <= 0 ||
      image->width > kMaxImageSide || image->height > kMaxImageSide) {
    return nullptr;
  }
  const size_t pixelBytes = static_cast<size_t>(image->width) * 4u * static_cast<size_t>(image->height);
  const size_t total = kRawImageHeaderBytes + pixelBytes;
  uint8_t* out = static_cast<uint8_t*>(AllocBlock(total));
  if (!out) return nullptr;
  std::memcpy(out, "TVSI", 4);
  PutU32(out + 4, kRawImageWord);
  PutU16(out + 8, image->flags);
  PutU32(out + 10, static_cast<uint32_t>(image->width));
  PutU32(out + 14, static_cast<uint32_t>(image->secondWidth));
  PutU32(out + 18, static_cast<uint32_t>(image->height));
  PutU32(out + 22, static_cast<uint32_t>(image->secondHeight));
  // Rows lie back to back at width x 4 bytes, so the picture without its spare rows is one run.
  std::memcpy(out + kRawImageHeaderBytes, image->pixels, pixelBytes);
  *size = total;
  return out;
}

int WriteRawImage(const CpuImage* image, const char* path) {
  if (!image || !path || !*path) return 0;
  size_t size = 0;
  uint8_t* bytes = EncodeRawImage(image, &size);
  if (!bytes) return 0;
  FileObject file;
  if (!OpenFile(&file, path) || !file.openForWriting || !file.openForWriting(&file)) {
    // The object has not been given the block yet, so it must be freed by hand here.
    FreeBlock(bytes);
    ReleaseFile(&file);
    return 0;
  }
  file.buffer = bytes;  // the object frees it on release
  file.size = static_cast<uint32_t>(size);
  int ok = file.write && file.write(&file, file.buffer, 1, file.size) == file.size ? 1 : 0;
  // The new content replaces the old file only when the stream closes cleanly; a failed
  // commit must not be reported as a written file.
  if (file.close && file.close(&file) != 0) ok = 0;
  ReleaseFile(&file);
  return ok;
}
