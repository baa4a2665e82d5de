// Feeds arbitrary bytes to the archive header and index reader as a whole archive file, then
// uses every mounted entry as the engine does: the name is looked up again, also through the
// path lookup with a folder in front (hostile names meet the normaliser there), and the first
// entries are decoded (head descrambled, body inflated) from the bytes they point at.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/archive.h"
#include "foundation/memory_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Archive* archive = ReadArchiveImage(data, size);
  if (!archive) return 0;
  ArchiveList = archive;
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const ArchiveEntry* e = &archive->entries[i];
    if (e->dataStart + uint64_t{e->offset} + e->storedSize > size || e->scrambleLength > e->storedSize ||
        std::strlen(e->name) >= kArchiveNameLimit)
      __builtin_trap();
    if (!FindArchiveEntry(archive, e->nameHash, e->name)) __builtin_trap();
    std::string path = std::string("x/") + e->name;
    LocateArchiveEntry(path.data(), nullptr);
    if (i >= 8) continue;
    uint8_t* stored = static_cast<uint8_t*>(AllocBlockForOverwrite(size_t{e->storedSize} + 1));
    if (!stored) continue;
    std::memcpy(stored, data + e->dataStart + e->offset, e->storedSize);
    stored[e->storedSize] = 0;
    void* content = nullptr;
    uint32_t contentSize = 0;
    if (DecodeArchiveEntry(e, stored, &content, &contentSize)) {
      volatile uint8_t last = contentSize ? static_cast<uint8_t*>(content)[contentSize - 1] : 0;
      (void)last;
      FreeBlock(content);
    }
  }
  ArchiveList = nullptr;
  FreeArchive(archive);
  return 0;
}
