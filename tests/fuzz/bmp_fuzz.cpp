// Feeds arbitrary bytes to the BMP decoder as LoadImageFile would: an empty header, then the
// row table on success. Nothing may read outside the bytes or leak.
#include <cstddef>
#include <cstdint>

#include "foundation/cpu_image.h"
#include "foundation/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CpuImage* image = AllocImageHeader();
  if (!image) return 0;
  if (DecodeBmp(data, size, image)) BuildImageRows(image);
  DestroyImage(&image);
  return 0;
}
