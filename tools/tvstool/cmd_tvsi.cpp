// tvstool tvsi IN OUT.tvf: reads any image file the engine reads (JPEG, PNG, BMP, TVSI) and
// writes it as a TVSI raw image.
#include <cstdio>
#include <string>

#include "foundation/cpu_image.h"
#include "foundation/image_load.h"
#include "foundation/memory_block.h"
#include "foundation/raw_image.h"
#include "tools/tvstool/commands.h"
#include "tools/tvstool/tool_files.h"

namespace {

int RunTvsi(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string name = std::string("file:") + argv[1];
  CpuImage* image = LoadImageFile(name.c_str());
  if (!image) {
    std::fprintf(stderr, "tvstool tvsi: '%s' is no image the engine reads\n", argv[1]);
    return 1;
  }
  // Written as a host file, not through the file object: the engine's lookup lowers the name
  // in place, and the tool keeps the name as given.
  size_t size = 0;
  uint8_t* bytes = EncodeRawImage(image, &size);
  const bool ok = bytes && WriteHostFile(argv[2], bytes, size);
  FreeBlock(bytes);
  if (!ok) std::fprintf(stderr, "tvstool tvsi: cannot write '%s'\n", argv[2]);
  DestroyImage(&image);
  return ok ? 0 : 1;
}

}  // namespace

TVSTOOL_COMMAND(tvsi, "tvsi", "IN OUT.tvf   write an image file as a TVSI raw image", RunTvsi);
