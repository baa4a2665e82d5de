// The whole image chain as a script reaches it: the bytes become a loose file of the game
// folder, and LoadImageFile opens it through the file object (a TVSF file is expanded first),
// tries JPEG, PNG and BMP and then the raw format. Every pixel of an accepted image is read
// through its row table, so a wrong size shows as a bad access.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "foundation/cpu_image.h"
#include "foundation/image_load.h"
#include "foundation/locks.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

bool Prepare() {
  if (EnterScratchFolder("image").empty()) return false;
  return InitThreadsAndLocks() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) return 0;
  std::FILE* f = std::fopen("picture.img", "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  CpuImage* image = LoadImageFile("picture.img");
  if (image) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < image->height; ++y)
      for (int32_t x = 0; x < image->width * 4; ++x) sum += image->rows[y][x];
    volatile uint32_t sink = sum + image->rows[4 * image->height - 1][image->width * 4 - 1];
    (void)sink;
    DestroyImage(&image);
  }
  return 0;
}
