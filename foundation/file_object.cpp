/*
 * Opening a name tries the preload cache first, then the archives, and falls back on the
 * loose-file operations when neither claims it. The chosen backend fills the slots, and the pack,
 * expand and release slots are then set to the shared routines here. A load leaves the content in
 * a buffer the object owns; packing and expanding swap that buffer, and release frees it with
 * whatever stream or cache entry is still held. Success from the open step does not prove that the
 * file exists, which shows only when a slot is called.
 */
#include "foundation/file_object.h"

#include <cstring>

#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "foundation/preload_cache.h"
#include "foundation/scramble_tables.h"
#include "foundation/sjis_text.h"
#include "platform/files.h"

// The bytes are only summed, so their order does not count: "ab" and "ba" both give (seed - 195) *
// 2. Bytes are taken as unsigned and the arithmetic wraps at 32 bits.
uint32_t FileNameHash(const char* path) {
  if (!path) return 0;
  const char* base = FindFileNamePart(path);
  uint32_t h = kFileNameHashSeed;
  uint32_t length = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(base); *p; ++p, ++length) h -= *p;
  return h * length;
}

int OpenFile(FileObject* file, const char* name) {
  if (!file || !name) return 0;
  std::memset(file, 0, sizeof *file);
  file->handle = -1;
  // A name that does not fit the path field is refused whole: a cut name could open a
  // different file.
  if (std::strlen(name) >= kFilePathSize) return 0;
  // Taken before the backends run, because the archive lookup may rewrite path.
  file->nameHash = FileNameHash(name);
  std::memcpy(file->path, name, std::strlen(name) + 1);
  if (!OpenPreloadedFile(file) && !OpenArchiveFile(file)) InstallLooseFileOps(file);
  file->pack = PackFileBuffer;
  file->expand = UnpackFileBuffer;
  file->release = ReleaseFile;
  return 1;
}

int FileExists(const char* path) {
  if (!path || !*path) return 0;
  return plat::PathExists(path) ? 1 : 0;
}

int ReadFileHead(const char* name, uint8_t* dest) {
  if (!dest) return 0;
  FileObject file;
  if (!OpenFile(&file, name)) return 0;
  int result = 0;
  // A failed load leaves dest untouched, yet the release below still runs. A 300-byte file gives
  // 300 bytes followed by 724 zeros.
  if (file.load && file.load(&file)) {
    std::memset(dest, 0, 1024);
    std::memcpy(dest, file.buffer, file.size < 1024 ? file.size : 1024);
    result = 1;
  }
  ReleaseFile(&file);
  return result;
}

namespace {
using BlockOp = int (*)(const uint8_t*, uint32_t, uint32_t, uint8_t**, uint32_t*);

int ReplaceBuffer(FileObject* file, BlockOp op) {
  if (!file || !file->buffer) return 0;
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  // The key comes from path as it stands now, not from nameHash. The old buffer is freed only
  // after the operation succeeds, so a failure leaves buffer and size as they were.
  if (!op(file->buffer, file->size, FileNameHash(file->path), &out, &outSize)) return 0;
  FreeBlock(file->buffer);
  file->buffer = out;
  file->size = outSize;
  return 1;
}
}  // namespace

int PackFileBuffer(FileObject* file) { return ReplaceBuffer(file, PackBlock); }
int UnpackFileBuffer(FileObject* file) { return ReplaceBuffer(file, ExpandBlock); }

int ReleaseFile(FileObject* file) {
  if (!file) return 1;
  FreeBlock(file->buffer);
  file->buffer = nullptr;
  // The close slot ends the stream (committing a written loose file) or lets go of the
  // preload entry, whichever the backend holds.
  if (file->close && (file->stream || file->preloadEntry)) file->close(file);
  // These two calls catch what the close slot left set. The clearing afterwards also wipes the
  // slots, so the object must be opened again before another slot is called.
  if (file->stream) plat::CloseStream(file->stream);
  if (file->preloadEntry) ReleasePreloadReference(file->preloadEntry);
  std::memset(file, 0, sizeof *file);
  file->handle = -1;
  return 1;
}

uint32_t WriteNotSupported(FileObject*, const void*, uint32_t, uint32_t) { return 0; }
int OpenForWritingNotSupported(FileObject*) { return 0; }
int DeleteNotSupported(FileObject*) { return 0; }
