// The memory-file backend: reads served from a preload entry's buffer. The object holds one
// reference to the entry from OpenFile until its close or release, so the buffer stays valid
// even when the entry is dropped from the cache meanwhile.
#include <cstring>

#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/preload_cache.h"

namespace {

// Serves file operations from memory: InstallMemoryFileOps fills the object's function table, and
// the functions share preloadEntry and position. The entry must be attached before open, which
// only rewinds and records the size. Read and seek move the position; load copies the whole
// content without using it. Close gives up the entry, so later calls to these functions fail until
// another is attached.
uint32_t EntrySize(const FileObject* file) { return file->preloadEntry->file.size; }

int MemoryFileOpen(FileObject* file) {
  if (!file || !file->preloadEntry) return 0;
  file->position = 0;
  file->size = EntrySize(file);
  return 1;
}

int MemoryFileLoad(FileObject* file) {
  if (!file || !file->preloadEntry || !file->preloadEntry->file.buffer) return 0;
  const uint32_t size = EntrySize(file);
  uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(static_cast<size_t>(size) + 64));
  if (!buffer) return 0;
  std::memcpy(buffer, file->preloadEntry->file.buffer, size);
  // The old buffer goes only after the copy succeeded, so a failed allocation leaves the object
  // unchanged.
  FreeBlock(file->buffer);
  file->buffer = buffer;
  file->size = size;
  return 1;
}

uint32_t MemoryFileRead(FileObject* file, void* dest, uint32_t elementSize, uint32_t count) {
  if (!file || !file->preloadEntry || !dest || elementSize == 0) return 0;
  const uint32_t size = EntrySize(file);
  if (file->position >= size) return 0;
  // Widened to 64 bits because 65536 elements of 65536 bytes would wrap to 0.
  const uint64_t wanted = static_cast<uint64_t>(elementSize) * count;
  const uint32_t left = size - file->position;
  const uint32_t n = wanted < left ? static_cast<uint32_t>(wanted) : left;
  std::memcpy(dest, file->preloadEntry->file.buffer + file->position, n);
  file->position += n;
  // Only whole elements count, yet the position passes the partial one: with 10 bytes left, 3
  // elements of 4 copy 10 bytes and return 2.
  return n / elementSize;
}

int MemoryFileSeek(FileObject* file, int32_t offset, int origin) {
  if (!file || !file->preloadEntry) return -1;
  const int64_t size = EntrySize(file);
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(file->position) + offset; break;
    case 2: target = size - offset; break;  // the offset counts back from the end
    default: return -1;
  }
  // Landing exactly on the end is allowed, and the next read then gives 0.
  if (target < 0 || target > size) return -1;
  file->position = static_cast<uint32_t>(target);
  return 0;
}

int32_t MemoryFileTell(FileObject* file) {
  if (!file || !file->preloadEntry) return -1;
  return file->position > INT32_MAX ? -1 : static_cast<int32_t>(file->position);
}

int MemoryFileClose(FileObject* file) {
  if (!file || !file->preloadEntry) return -1;
  file->position = 0;
  PreloadEntry* entry = file->preloadEntry;
  // Cleared before the release, so a second close returns -1 instead of dropping another
  // reference.
  file->preloadEntry = nullptr;
  ReleasePreloadReference(entry);
  return 0;
}

}  // namespace

void InstallMemoryFileOps(FileObject* file) {
  file->open = MemoryFileOpen;
  file->load = MemoryFileLoad;
  file->read = MemoryFileRead;
  file->write = WriteNotSupported;
  file->seek = MemoryFileSeek;
  file->tell = MemoryFileTell;
  file->close = MemoryFileClose;
  file->openForWriting = OpenForWritingNotSupported;
  file->remove = DeleteNotSupported;
}
