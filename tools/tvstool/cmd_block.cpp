// tvstool block pack IN OUT / block expand IN OUT: TVSF packed blocks, keyed by the base name
// of the packed file (OUT when packing, IN when expanding), as the engine keys them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "tools/tvstool/commands.h"
#include "tools/tvstool/tool_files.h"

static int RunBlock(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "pack") != 0 && std::strcmp(argv[1], "expand") != 0)) {
    std::fprintf(stderr, "usage: tvstool block pack|expand IN OUT\n");
    return 2;
  }
  const bool pack = std::strcmp(argv[1], "pack") == 0;
  std::vector<unsigned char> in;
  if (!ReadHostFile(argv[2], &in) || in.size() > UINT32_MAX) {
    std::fprintf(stderr, "tvstool block: cannot read %s\n", argv[2]);
    return 1;
  }
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  const int ok = pack ? PackBlock(in.data(), static_cast<uint32_t>(in.size()), PackedBlockKey(argv[3]), &out, &outSize)
                      : ExpandBlock(in.data(), static_cast<uint32_t>(in.size()), PackedBlockKey(argv[2]), &out, &outSize);
  if (!ok) {
    std::fprintf(stderr, "tvstool block: %s failed for %s\n", pack ? "pack" : "expand", argv[2]);
    return 1;
  }
  const bool written = WriteHostFile(argv[3], out, outSize);
  FreeBlock(out);
  if (!written) {
    std::fprintf(stderr, "tvstool block: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

TVSTOOL_COMMAND(block, "block", "pack|expand IN OUT", RunBlock);
