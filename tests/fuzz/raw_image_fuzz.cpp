// Feeds arbitrary bytes to the TVSI reader: a lying header must be refused without reading
// past the bytes, and an accepted image must be whole.
#include <cstddef>
#include <cstdint>

#include "foundation/cpu_image.h"
#include "foundation/raw_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CpuImage* image = ParseRawImage(data, size);
  if (image) {
    // Touch the last pixel and the spare row through the row table.
    volatile uint8_t last = image->rows[image->height - 1][image->width * 4 - 1];
    volatile uint8_t spare = image->rows[4 * image->height - 1][0];
    (void)last;
    (void)spare;
  }
  DestroyImage(&image);
  return 0;
}
