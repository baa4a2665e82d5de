// Feeds arbitrary bytes to the archive header and index reader as a whole archive file, then
// looks every mounted name up again so the entry records are used as the engine uses them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Archive* archive = ReadArchiveImage(data, size);
  if (!archive) return 0;
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const ArchiveEntry* e = &archive->entries[i];
    if (e->dataStart + uint64_t{e->offset} + e->storedSize > size || e->scrambleLength > e->storedSize ||
        std::strlen(e->name) >= kArchiveNameLimit)
      __builtin_trap();
    if (!FindArchiveEntry(archive, e->nameHash, e->name)) __builtin_trap();
  }
  FreeArchive(archive);
  return 0;
}
