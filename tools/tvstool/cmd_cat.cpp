// tvstool cat NAME, run in a game folder: the bytes the engine's OpenFile and load give for
// NAME (archive entries inflated, packed loose files expanded) on standard output.
#include <cstdio>

#include "foundation/archive.h"
#include "foundation/file_object.h"
#include "tools/tvstool/commands.h"

static int RunCat(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvstool cat NAME\n");
    return 2;
  }
  // As the engine does at start-up: the folder's archives serve names before loose files.
  ScanArchives();
  FileObject file;
  int status = 1;
  if (OpenFile(&file, argv[1]) && file.load && file.load(&file)) {
    status = std::fwrite(file.buffer, 1, file.size, stdout) == file.size && std::fflush(stdout) == 0 ? 0 : 1;
  } else {
    std::fprintf(stderr, "tvstool cat: cannot load %s\n", argv[1]);
  }
  ReleaseFile(&file);
  return status;
}

TVSTOOL_COMMAND(cat, "cat", "NAME   (in a game folder)", RunCat);
