// The FileObject: the one record through which the engine reads and writes files. OpenFile
// chooses the backend that serves a name (the preload cache, the archives, or a loose file)
// and that backend fills the twelve operation slots; callers only call through the slots.
// A FileObject belongs to the thread that opened it (usually on its stack) and lives from
// OpenFile to its release operation, which must run also after a failure.
//
// Reader: OpenFile, then load (whole file in buffer) or open + read/seek/tell/close; release.
// Writer: OpenFile, openForWriting, put a heap buffer (AllocBlock) and its size in the
// object, pack when the file is stored packed, write (buffer, 1, size), release. Loose files
// are written through an atomic replace: the old content stays until release closes a
// stream whose writes all succeeded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {
struct Stream;
}
struct PreloadEntry;
struct ArchiveEntry;

constexpr uint32_t kFilePathSize = 260;  // names are shorter than this

struct FileObject {
  char path[kFilePathSize];  // the name given to OpenFile; the archive lookup rewrites it
  uint32_t size;
  uint32_t nameHash;      // FileNameHash of the name as given
  int32_t handle;         // -1 when none (no backend on this platform keeps one open)
  uint32_t position;      // read position of memory files
  plat::Stream* stream;   // loose files and archive entries; null when none
  uint8_t* buffer;        // whole-file buffer (memory block), owned by the object

  // Operation slots, in this order. Every one takes the object first.
  int (*open)(FileObject*);          // 1 opened for streaming (size set), 0 failed (released)
  int (*load)(FileObject*);          // 1 whole file in buffer and size, 0 failed
  uint32_t (*read)(FileObject*, void* dest, uint32_t elementSize, uint32_t count);  // whole elements
  uint32_t (*write)(FileObject*, const void* src, uint32_t elementSize, uint32_t count);
  int (*seek)(FileObject*, int32_t offset, int origin);  // 0 start, 1 current, 2 end; 0 / -1
  int32_t (*tell)(FileObject*);                          // position, -1 failed
  int (*close)(FileObject*);                             // 0 done, -1 nothing open
  int (*openForWriting)(FileObject*);  // 1 opened (content replaced on release), 0 failed (released)
  int (*remove)(FileObject*);          // the delete slot: 1 deleted, 0 failed
  int (*pack)(FileObject*);            // 1 buffer replaced by its TVSF block, 0 unchanged
  int (*expand)(FileObject*);          // 1 TVSF block in buffer replaced by content, 0 unchanged
  int (*release)(FileObject*);         // 1; everything freed and closed, the object cleared

  PreloadEntry* preloadEntry;  // the entry a memory file reads from (one reference held)
  ArchiveEntry* archiveEntry;  // the entry an archive file reads from
};

// Clears the object and chooses the backend. 1, or 0 when either argument is null or the
// name is 260 bytes or longer (then the object is cleared with no slots).
int OpenFile(FileObject* file, const char* name);

// The two folders a loose-file load falls back on: a name that is not found is tried
// without ResourcePathPrefix (when it begins with it), then below the save folder. The
// settings set them at every game start; this also sets the write policy's save folder.
// Any thread.
void SetFileSearchPaths(const char* resourcePathPrefix, const char* saveFolder);
// Copies the current ResourcePathPrefix into out (capacity bytes, always terminated, cut at
// the limit); returns the bytes copied. Any thread.
size_t CopyResourcePathPrefix(char* out, size_t capacity);

// The archive backend: 1 when the object's path names an archive entry (the object is then
// set up with stream, entry and the entry operations), 0 otherwise. Called only by OpenFile.
int OpenArchiveFile(FileObject* file);

// 1 when the file system has the path (archives and the cache are not consulted); 0 for a
// null or empty path or when nothing is there.
int FileExists(const char* path);
// Loads the name through OpenFile and copies its first min(size, 1024) bytes into dest,
// zeroing the rest of the 1024 bytes. 1 or 0.
int ReadFileHead(const char* name, uint8_t* dest);
// The packed-block key of a path: from the base name (FindFileNamePart: after the last '/'
// or '\', two-byte characters whole), h := seed - each byte, times the base name's length; 0
// for a null path or an empty base.
uint32_t FileNameHash(const char* path);
// The key a packed file stored under path has: FileNameHash of the path as OpenFile leaves it
// (the archive lookup normalises every opened path in place, lowering ASCII capitals), so
// tools that pack or expand blocks outside the engine key them as the engine will.
uint32_t PackedBlockKey(const char* path);

// The operations every backend shares in the pack, expand and release slots.
int PackFileBuffer(FileObject* file);
int UnpackFileBuffer(FileObject* file);
int ReleaseFile(FileObject* file);

// Backend installers (one per backend, each fills the slots in one place).
void InstallLooseFileOps(FileObject* file);
void InstallMemoryFileOps(FileObject* file);

// Slots that every read-only backend shares.
uint32_t WriteNotSupported(FileObject* file, const void* src, uint32_t elementSize, uint32_t count);
int OpenForWritingNotSupported(FileObject* file);
int DeleteNotSupported(FileObject* file);
