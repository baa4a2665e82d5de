#include "foundation/archive.h"

#include <cstring>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/byte_cursor.h"
#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "foundation/scramble_tables.h"
#include "platform/archive_files.h"
#include "platform/files.h"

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

static void FreeEntries(Archive* archive) {
  FreeBlock(archive->entries);
  FreeBlock(archive->namePool);
  archive->entries = nullptr;
  archive->namePool = nullptr;
}

int ReadArchiveIndex(const uint8_t* index, size_t indexSize, uint64_t fileSize, Archive* archive) {
  if (!archive || (!index && indexSize)) return 0;
  archive->entries = nullptr;
  archive->namePool = nullptr;
  const uint64_t dataStart = kArchiveHeaderSize + static_cast<uint64_t>(archive->indexSize);
  // Entry offsets are kept as u32 words; the data area must start where one can point.
  if (indexSize != archive->indexSize || dataStart > fileSize || dataStart > UINT32_MAX) return 0;
  const uint32_t count = archive->entryCount;
  if (count == 0) return 1;
  // Every record takes at least its fixed bytes, so a count the index cannot hold is refused
  // before the first pass walks it.
  if (count > indexSize / kArchiveRecordFixedSize) return 0;

  // First pass: every record is whole, its name short enough and its data inside the file.
  uint64_t poolSize = 0;
  {
    ByteCursor c(index, indexSize);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t nameLength = c.U32();
      if (!c.ok() || nameLength >= kArchiveNameLimit || c.remaining() < nameLength + kArchiveRecordFixedSize - 4)
        return 0;
      c.Skip(nameLength + 1 + 4);
      const uint32_t offset = c.U32();
      const uint32_t storedSize = c.U32();
      c.U32();
      // 64-bit sums cannot wrap.
      if (!c.ok() || dataStart + offset + static_cast<uint64_t>(storedSize) > fileSize) return 0;
      poolSize += nameLength + 1;
    }
  }

  ArchiveEntry* entries = static_cast<ArchiveEntry*>(AllocBlockForOverwrite(sizeof(ArchiveEntry) * size_t{count}));
  char* pool = static_cast<char*>(AllocBlockForOverwrite(static_cast<size_t>(poolSize)));
  if (!entries || !pool) {
    FreeBlock(entries);
    FreeBlock(pool);
    return 0;
  }
  ByteCursor c(index, indexSize);
  char* name = pool;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t nameLength = c.U32();
    for (uint32_t j = 0; j < nameLength; ++j)
      name[j] = static_cast<char>(DescrambleArchiveNameByte(c.U8(), archive->keyWord1, archive->keyWord2, i, j));
    name[nameLength] = '\0';
    c.U8();   // entry type, unused
    c.U32();  // unused
    ArchiveEntry* entry = &entries[i];
    entry->offset = c.U32();
    entry->storedSize = c.U32();
    entry->originalSize = c.U32();
    // A NUL inside a stored name ends it there, as every later lookup reads it.
    entry->name = name;
    entry->scrambled = archive->scrambled;
    entry->compressed = archive->compressed;
    entry->dataStart = static_cast<uint32_t>(dataStart);
    entry->nameHash = EntryNameHash(name);
    const uint32_t head = nameLength + kArchiveHeadExtra;
    entry->scrambleLength = entry->storedSize < head ? entry->storedSize : head;
    entry->entryKey = ArchiveEntryKey(archive->keyWord1, archive->keyWord2, entry->nameHash, entry->originalSize);
    name += nameLength + 1;
  }
  archive->entries = entries;
  archive->namePool = pool;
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
  FreeEntries(archive);
  FreeBlock(archive);
}

// Reads the header and index from an archive stream; null when the file is not an archive
// that mounts.
static Archive* ReadArchiveStream(plat::Stream* s, bool* outOfMemory) {
  uint8_t header[kArchiveHeaderSize];
  const int64_t fileSize = plat::StreamSize(s);
  if (fileSize < static_cast<int64_t>(kArchiveHeaderSize) ||
      plat::ReadStream(s, header, 1, sizeof header) != sizeof header)
    return nullptr;
  Archive probe{};
  if (!ReadArchiveHeader(header, sizeof header, &probe) ||
      probe.indexSize > static_cast<uint64_t>(fileSize) - kArchiveHeaderSize)
    return nullptr;
  Archive* archive = static_cast<Archive*>(AllocBlock(sizeof(Archive)));
  if (!archive) {
    *outOfMemory = true;
    return nullptr;
  }
  *archive = probe;
  // The index size is bounded by the file's size, so this allocation is too.
  uint8_t* index = static_cast<uint8_t*>(AllocBlock(archive->indexSize));
  const bool read = index && plat::ReadStream(s, index, 1, archive->indexSize) == archive->indexSize &&
                    ReadArchiveIndex(index, archive->indexSize, static_cast<uint64_t>(fileSize), archive);
  FreeBlock(index);
  if (!read) {
    FreeArchive(archive);
    return nullptr;
  }
  return archive;
}

// One file of the working directory as a new Archive record, or null. Only regular files
// reach here: the listing leaves out FIFOs and devices, whose opening could block.
static Archive* MountArchiveFile(const std::string& name, bool* outOfMemory) {
  if (name.size() >= sizeof(Archive::baseName)) return nullptr;
  plat::Stream* s = plat::OpenStream(name.c_str(), plat::StreamMode::Read);
  if (!s) return nullptr;
  Archive* archive = ReadArchiveStream(s, outOfMemory);
  plat::CloseStream(s);
  if (!archive) return nullptr;
  CopyTextField(archive->baseName, name.c_str());
  // Without a full path that fits, the name relative to the working directory serves: the
  // engine does not change its working directory after the scan.
  const std::string full = plat::FullEnginePath(name.c_str());
  CopyTextField(archive->longPath,
                full.empty() || full.size() >= sizeof archive->longPath ? name.c_str() : full.c_str());
  return archive;
}

int ScanArchives() {
  if (ArchiveList) return 0;
  Archive* last = nullptr;
  for (const std::string& name : plat::ListFolderFiles("")) {
    bool outOfMemory = false;
    Archive* archive = MountArchiveFile(name, &outOfMemory);
    if (outOfMemory) return 0;
    if (!archive) continue;
    archive->previous = last;
    if (last)
      last->next = archive;
    else
      ArchiveList = archive;
    last = archive;
  }
  return 1;
}

void ReleaseArchives() {
  Archive* a = ArchiveList;
  ArchiveList = nullptr;
  while (a) {
    Archive* next = a->next;
    FreeArchive(a);
    a = next;
  }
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
  for (uint32_t i = 0; i < archive->entryCount && archive->entries; ++i) {
    ArchiveEntry* e = &archive->entries[i];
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

int DecodeArchiveEntry(const ArchiveEntry* entry, uint8_t* stored, void** content, uint32_t* contentSize) {
  if (content) *content = nullptr;
  if (contentSize) *contentSize = 0;
  if (!entry || !stored || !content || !contentSize) {
    FreeBlock(stored);
    return 0;
  }
  if (entry->scrambled == 1)
    DescrambleEntryHead(stored, entry->storedSize, 0, entry->entryKey, entry->scrambleLength);
  if (entry->compressed != 1) {
    *content = stored;
    *contentSize = entry->storedSize;
    return 1;
  }
  // The content block grows as the entry inflates, so a patched original size costs only
  // what the stored bytes really hold.
  uint8_t* inflated = nullptr;
  const int ok = InflateDeclared(stored, entry->storedSize, nullptr, 0, entry->originalSize, &inflated);
  FreeBlock(stored);
  if (!ok) return 0;
  *content = inflated;
  *contentSize = entry->originalSize;
  return 1;
}
