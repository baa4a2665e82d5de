// tvstool tvsi IN OUT.tvf: reads any image file the engine reads (JPEG, PNG, BMP, TVSI) and
// writes it as a TVSI raw image.
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "foundation/image_load.h"
#include "foundation/raw_image.h"
#include "tools/tvstool/commands.h"

namespace {

int RunTvsi(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string name = std::string("file:") + argv[1];
  CpuImage* image = LoadImageFile(name.c_str());
  if (!image) {
    std::fprintf(stderr, "tvstool tvsi: '%s' is no image the engine reads\n", argv[1]);
    return 1;
  }
  // The engine writes only below the game or save folder: the output's folder is the save
  // folder for this run.
  std::error_code ec;
  const std::filesystem::path out = std::filesystem::absolute(argv[2], ec);
  SetFileSearchPaths("", out.parent_path().string().c_str());
  const int ok = !ec && WriteRawImage(image, out.string().c_str());
  if (!ok) std::fprintf(stderr, "tvstool tvsi: cannot write '%s'\n", argv[2]);
  DestroyImage(&image);
  return ok ? 0 : 1;
}

}  // namespace

TVSTOOL_COMMAND(tvsi, "tvsi", "IN OUT.tvf   write an image file as a TVSI raw image", RunTvsi);
