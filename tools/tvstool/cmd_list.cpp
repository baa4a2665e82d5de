// tvstool list ARCHIVE: one line per entry in index order: data offset, stored size,
// original size and name (shown in UTF-8, control bytes written as \xNN so a hostile name
// cannot move the cursor, clear the terminal or fake further lines).
#include <cstdio>
#include <vector>

#include "foundation/archive.h"
#include "platform/text_convert.h"
#include "tools/tvstool/commands.h"
#include "tools/tvstool/tool_files.h"

static int RunList(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<uint8_t> image;
  if (!ReadHostFile(argv[1], &image)) {
    std::fprintf(stderr, "tvstool list: cannot read %s\n", argv[1]);
    return 1;
  }
  Archive* archive = ReadArchiveImage(image.data(), image.size());
  if (!archive) {
    std::fprintf(stderr, "tvstool list: %s is not a readable archive\n", argv[1]);
    return 1;
  }
  std::printf("# %u entries, %s, %s\n", archive->entryCount, archive->compressed ? "deflated" : "stored",
              archive->scrambled ? "scrambled" : "plain");
  std::printf("%10s %10s %10s  name\n", "offset", "stored", "size");
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const ArchiveEntry* e = &archive->entries[i];
    std::printf("%10u %10u %10u  %s\n", e->offset, e->storedSize, e->compressed ? e->originalSize : e->storedSize,
                PrintableName(e->name).c_str());
  }
  FreeArchive(archive);
  return 0;
}

TVSTOOL_COMMAND(list, "list", "ARCHIVE", RunList);
