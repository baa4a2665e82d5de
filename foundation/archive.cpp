#include "foundation/archive.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/byte_cursor.h"
#include "foundation/memory_block.h"
#include "foundation/scramble_tables.h"

Archive* ArchiveList = nullptr;

int ReadArchiveHeader(const uint8_t* bytes, size_t size, Archive* archive) {
  if (!bytes || !archive || size < kArchiveHeaderSize) return 0;
  ByteCursor c(bytes, kArchiveHeaderSize);
  char magic[3];
  c.Read(magic, 3);
  const uint32_t version = c.U32();
  const uint32_t keyWord1 = c.U32();
  const uint32_t keyWord2 = c.U32();
  const uint8_t compressed = c.U8();
  const uint8_t scrambled = c.U8();
  const uint32_t entryCount = c.U32();
  c.Skip(16);
  const uint32_t indexSize = c.U32();
  if (!c.ok() || std::memcmp(magic, "TVA", 3) != 0 || version != 1) return 0;
  // The entry's reported size and its loaded bytes follow these flags; any other value
  // would make the two disagree.
  if (compressed > 1 || scrambled > 1) return 0;
  std::memcpy(archive->magic, magic, 3);
  archive->version = version;
  archive->keyWord1 = keyWord1;
  archive->keyWord2 = keyWord2;
  archive->compressed = compressed;
  archive->scrambled = scrambled;
  archive->entryCount = entryCount;
  archive->indexSize = indexSize;
  return 1;
}

static void FreeEntries(ArchiveEntry* entry) {
  while (entry) {
    ArchiveEntry* next = entry->next;
    FreeBlock(entry->name);
    FreeBlock(entry);
    entry = next;
  }
}

int ReadArchiveIndex(const uint8_t* index, size_t indexSize, uint64_t fileSize, Archive* archive) {
  if (!archive || (!index && indexSize)) return 0;
  archive->firstEntry = nullptr;
  const uint64_t dataStart = kArchiveHeaderSize + static_cast<uint64_t>(archive->indexSize);
  // Entry offsets are kept as u32 words; the data area must start where one can point.
  if (indexSize != archive->indexSize || dataStart > fileSize || dataStart > UINT32_MAX) return 0;

  ByteCursor c(index, indexSize);
  ArchiveEntry* last = nullptr;
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const uint32_t nameLength = c.U32();
    if (!c.ok() || nameLength >= kArchiveNameLimit || c.remaining() < nameLength + kArchiveRecordFixedSize - 4) {
      FreeEntries(archive->firstEntry);
      archive->firstEntry = nullptr;
      return 0;
    }
    char name[kArchiveNameLimit] = {};
    for (uint32_t j = 0; j < nameLength; ++j)
      name[j] = static_cast<char>(
          DescrambleArchiveNameByte(c.U8(), archive->keyWord1, archive->keyWord2, i, j));
    c.U8();   // entry type, unused
    c.U32();  // unused
    const uint32_t offset = c.U32();
    const uint32_t storedSize = c.U32();
    const uint32_t originalSize = c.U32();
    // Every entry must lie inside the file; 64-bit sums cannot wrap.
    const bool inside = dataStart + offset + static_cast<uint64_t>(storedSize) <= fileSize;
    ArchiveEntry* entry = inside ? static_cast<ArchiveEntry*>(AllocBlock(sizeof(ArchiveEntry))) : nullptr;
    char* nameBlock = entry ? static_cast<char*>(AllocBlock(nameLength + 1)) : nullptr;
    if (!c.ok() || !nameBlock) {
      FreeBlock(entry);
      FreeEntries(archive->firstEntry);
      archive->firstEntry = nullptr;
      return 0;
    }
    std::memcpy(nameBlock, name, nameLength);
    entry->name = nameBlock;
    entry->scrambled = archive->scrambled;
    entry->compressed = archive->compressed;
    entry->offset = offset;
    entry->storedSize = storedSize;
    entry->originalSize = originalSize;
    entry->dataStart = static_cast<uint32_t>(dataStart);
    entry->nameHash = EntryNameHash(nameBlock);
    const uint32_t head = nameLength + kArchiveHeadExtra;
    entry->scrambleLength = storedSize < head ? storedSize : head;
    entry->entryKey = ArchiveEntryKey(archive->keyWord1, archive->keyWord2, entry->nameHash, originalSize);
    entry->previous = last;
    if (last)
      last->next = entry;
    else
      archive->firstEntry = entry;
    last = entry;
  }
  return 1;
}

Archive* ReadArchiveImage(const uint8_t* bytes, size_t size) {
  Archive* archive = static_cast<Archive*>(AllocBlock(sizeof(Archive)));
  if (!archive) return nullptr;
  if (!ReadArchiveHeader(bytes, size, archive) ||
      archive->indexSize > size - kArchiveHeaderSize ||
      !ReadArchiveIndex(bytes + kArchiveHeaderSize, archive->indexSize, size, archive)) {
    FreeBlock(archive);
    return nullptr;
  }
  return archive;
}

void FreeArchive(Archive* archive) {
  if (!archive) return;
  FreeEntries(archive->firstEntry);
  FreeBlock(archive);
}

uint32_t EntryNameHash(const char* name) {
  if (!name) return 0;
  uint32_t h = kEntryNameHashSeed;
  uint32_t length = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p, ++length) h -= *p;
  return h * length;
}

ArchiveEntry* FindArchiveEntry(const Archive* archive, uint32_t nameHash, const char* name) {
  if (!archive || !name) return nullptr;
  for (ArchiveEntry* e = archive->firstEntry; e; e = e->next) {
    // The hash only narrows the search: a name that merely begins with the wanted one is a
    // different file.
    if (e->nameHash == nameHash && std::strcmp(e->name, name) == 0) return e;
  }
  return nullptr;
}

size_t NormaliseArchivePath(char* path) {
  if (!path) return 0;
  unsigned char* p = reinterpret_cast<unsigned char*>(path);
  for (size_t i = 0; p[i]; ++i) {
    if (p[i] == '/')
      p[i] = '\\';
    else if (p[i] >= 'A' && p[i] <= 'Z' && (i == 0 || p[i - 1] < 0x81))
      p[i] = static_cast<unsigned char>(p[i] + ('a' - 'A'));
  }
  size_t start = 0;
  while (p[start] == '.' || p[start] == '\\') ++start;
  return start;
}

ArchiveEntry* LocateArchiveEntry(char* path, Archive** owner) {
  if (owner) *owner = nullptr;
  if (!path) return nullptr;
  const char* component = path + NormaliseArchivePath(path);
  // The first '\' that is a separator: the second byte of a two-byte character may be 0x5C.
  const char* separator = nullptr;
  for (const char* q = component; *q; ++q) {
    if (*q == '\\') {
      separator = q;
      break;
    }
    if (IsSjisLeadByte(static_cast<unsigned char>(*q)) && q[1]) ++q;
  }
  if (!separator) return nullptr;
  const size_t componentLength = static_cast<size_t>(separator - component);
  const char* name = separator + 1;
  const uint32_t hash = EntryNameHash(name);

  for (Archive* a = ArchiveList; a; a = a->next) {
    if (std::strncmp(a->baseName, component, componentLength) != 0) continue;
    if (ArchiveEntry* e = FindArchiveEntry(a, hash, name)) {
      if (owner) *owner = a;
      return e;
    }
  }
  for (Archive* a = ArchiveList; a; a = a->next) {
    if (ArchiveEntry* e = FindArchiveEntry(a, hash, name)) {
      if (owner) *owner = a;
      return e;
    }
  }
  return nullptr;
}
