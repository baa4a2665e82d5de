// The archive backend of the FileObject: entries of mounted archives, read through a stream
// that each opened entry holds on its archive file.
#include <cstring>

#include "foundation/archive.h"
#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/scramble_tables.h"
#include "platform/files.h"

namespace {

uint64_t EntryStart(const ArchiveEntry* e) { return uint64_t{e->dataStart} + e->offset; }

// The read position relative to the entry's first byte, or -1 when it is unknown or lies
// outside the entry.
int64_t EntryPosition(FileObject* file) {
  const int64_t at = plat::TellStream(file->stream);
  const ArchiveEntry* e = file->archiveEntry;
  if (at < 0 || static_cast<uint64_t>(at) < EntryStart(e)) return -1;
  const uint64_t position = static_cast<uint64_t>(at) - EntryStart(e);
  return position > e->storedSize ? -1 : static_cast<int64_t>(position);
}

bool SeekInEntry(FileObject* file, uint64_t position) {
  return plat::SeekStream(file->stream, static_cast<int64_t>(EntryStart(file->archiveEntry) + position), 0) == 0;
}

}  // namespace

int ArchiveFileSize(FileObject* file) {
  if (!file || !file->stream || !file->archiveEntry) return 0;
  const ArchiveEntry* e = file->archiveEntry;
  file->size = e->compressed ? e->originalSize : e->storedSize;
  // Streaming reads begin at the entry's first byte, as a freshly opened loose file does.
  return SeekInEntry(file, 0) ? 1 : 0;
}

int ArchiveFileLoad(FileObject* file) {
  if (!file || !file->stream || !file->archiveEntry) return 0;
  const ArchiveEntry* e = file->archiveEntry;
  uint8_t* stored = static_cast<uint8_t*>(AllocBlock(size_t{e->storedSize} + 1));
  if (!stored) return 0;
  if (!SeekInEntry(file, 0) || plat::ReadStream(file->stream, stored, 1, e->storedSize) != e->storedSize) {
    FreeBlock(stored);
    return 0;
  }
  void* content = nullptr;
  uint32_t size = 0;
  if (!DecodeArchiveEntry(e, stored, &content, &size)) return 0;
  FreeBlock(file->buffer);
  file->buffer = static_cast<uint8_t*>(content);
  file->size = size;
  return 1;
}

uint32_t ArchiveFileRead(FileObject* file, void* dest, uint32_t elementSize, uint32_t count) {
  if (!file || !file->stream || !file->archiveEntry || !dest || elementSize == 0) return 0;
  const ArchiveEntry* e = file->archiveEntry;
  const int64_t position = EntryPosition(file);
  if (position < 0) return 0;
  // The next entry's bytes follow in the same file: a read stops at this entry's end.
  const uint64_t left = e->storedSize - static_cast<uint64_t>(position);
  const uint64_t wanted = uint64_t{elementSize} * count;
  const size_t n = static_cast<size_t>(wanted < left ? wanted : left);
  const size_t got = plat::ReadStream(file->stream, dest, 1, n);
  if (e->scrambled == 1)
    DescrambleEntryHead(static_cast<uint8_t*>(dest), got, static_cast<uint64_t>(position), e->entryKey,
                        e->scrambleLength);
  return static_cast<uint32_t>(got / elementSize);
}

int ArchiveFileSeek(FileObject* file, int32_t offset, int origin) {
  if (!file || !file->stream || !file->archiveEntry) return -1;
  const int64_t size = file->archiveEntry->storedSize;
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1: {
      const int64_t position = EntryPosition(file);
      if (position < 0) return -1;
      target = position + offset;
      break;
    }
    case 2:
      target = size - offset;
      break;
    default:
      return -1;
  }
  // Outside the entry lie the index and the other entries.
  if (target < 0 || target > size) return -1;
  return SeekInEntry(file, static_cast<uint64_t>(target)) ? 0 : -1;
}

int32_t ArchiveFileTell(FileObject* file) {
  if (!file || !file->stream || !file->archiveEntry) return -1;
  const int64_t position = EntryPosition(file);
  return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int ArchiveFileClose(FileObject* file) {
  if (!file || !file->stream) return -1;
  const int r = plat::CloseStream(file->stream);
  file->stream = nullptr;
  file->archiveEntry = nullptr;
  return r;
}

void InstallArchiveFileOps(FileObject* file) {
  file->open = ArchiveFileSize;
  file->load = ArchiveFileLoad;
  file->read = ArchiveFileRead;
  file->write = WriteNotSupported;
  file->seek = ArchiveFileSeek;
  file->tell = ArchiveFileTell;
  file->close = ArchiveFileClose;
  file->openForWriting = OpenForWritingNotSupported;
  file->remove = DeleteNotSupported;
}

int OpenArchiveFile(FileObject* file) {
  if (!file) return 0;
  Archive* archive = nullptr;
  ArchiveEntry* entry = LocateArchiveEntry(file->path, &archive);
  if (!entry) return 0;
  // A stream that cannot be opened leaves the name to the loose-file backend.
  plat::Stream* stream = plat::OpenStream(archive->longPath, plat::StreamMode::Read);
  if (!stream) return 0;
  file->stream = stream;
  file->archiveEntry = entry;
  if (!SeekInEntry(file, 0)) {
    plat::CloseStream(stream);
    file->stream = nullptr;
    file->archiveEntry = nullptr;
    return 0;
  }
  InstallArchiveFileOps(file);
  return 1;
}

uint32_t PackedBlockKey(const char* path) {
  char normalised[260];
  CopyTextBounded(normalised, sizeof normalised, path);
  NormaliseArchivePath(normalised);
  return FileNameHash(normalised);
}
