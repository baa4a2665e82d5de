// Mounted TVA archives: one Archive record per archive file found in the working directory
// at start-up, each with its index entries. ScanArchives builds the list once during
// InitEngine, before other threads exist; afterwards the list never changes and any thread
// reads it without a lock. Each opened entry reads through a stream of its own, so entries
// can be read from several threads at once.
//
// Archive layout (little-endian): a 41-byte header ("TVA", version 1, two key words, the
// compressed and scrambled flags, the entry count, four unused words, the index size), the
// index of entry records at offset 41, then the data area at 41 + index size. Entry names
// are stored scrambled with the key words; entry heads pass through the substitution table
// with a per-entry key (foundation/scramble_tables.h holds both routines).
#pragma once

#include <cstddef>
#include <cstdint>

struct FileObject;

constexpr size_t kArchiveHeaderSize = 41;
// Names hold at most 259 bytes (they are looked up through 260-byte path fields).
constexpr uint32_t kArchiveNameLimit = 260;
// Bytes of an index record besides its name: length, type, unused word, offset, stored,
// original.
constexpr size_t kArchiveRecordFixedSize = 4 + 1 + 4 * 4;
// The head of every entry that gets scrambled: the name length plus this many bytes.
constexpr uint32_t kArchiveHeadExtra = 4096;

// One index record. An archive's entries lie in one array in index order, and their names
// in one pooled block, so mounting costs a small multiple of the index's own size.
struct ArchiveEntry {
  char* name;               // descrambled, lower case, '\' separators; inside the name pool
  uint32_t scrambled;       // the archive's flags
  uint32_t compressed;
  uint32_t scrambleLength;  // min(stored size, name length + 4096)
  uint32_t entryKey;
  uint32_t offset;          // from the start of the data area
  uint32_t storedSize;
  uint32_t originalSize;
  uint32_t dataStart;       // 41 + index size
  uint32_t nameHash;        // EntryNameHash (name)
};

struct Archive {
  char magic[3];
  uint32_t version;
  uint32_t keyWord1;
  uint32_t keyWord2;
  uint8_t compressed;
  uint8_t scrambled;
  uint32_t entryCount;
  uint32_t indexSize;
  char baseName[260];  // the file name as the file system spells it
  char longPath[260];  // the full path the entry streams are opened with
  ArchiveEntry* entries;  // entryCount records in index order (a memory block); null when none
  char* namePool;         // every entry's name with its NUL, back to back (a memory block)
  Archive* previous;
  Archive* next;
};

// The first mounted archive, in the scan's order (file names sorted byte by byte); null
// before the scan and when the working directory holds no archive.
extern Archive* ArchiveList;

// Mounts every regular file of the working directory that begins with a valid TVA header
// and whose index reads completely. 1 done (also when none was found), 0 when the list was
// already built or memory ran out. Only InitEngine calls it, on the main thread.
int ScanArchives();
// Unmounts everything and frees the records, so a later ScanArchives builds the list anew.
// Teardown and tests only: no entry may be open.
void ReleaseArchives();

// Checks the first 41 bytes of a file and copies the header fields into archive. 1 for the
// magic "TVA", version 1 and flags of 0 or 1; 0 otherwise (also for fewer than 41 bytes).
int ReadArchiveHeader(const uint8_t* bytes, size_t size, Archive* archive);
// Reads the archive's index from the indexSize bytes that follow the header. fileSize is the
// length of the whole archive file: every entry must lie inside it. 1 with archive->entries
// and archive->namePool filled; 0 for a short or inconsistent index (a name of 260 bytes or
// more, an entry past the end of the file, records beyond the index), with nothing kept.
// The records are checked in a first pass, so memory is taken only for an index that holds
// every record it declares.
int ReadArchiveIndex(const uint8_t* index, size_t indexSize, uint64_t fileSize, Archive* archive);
// Parses a whole archive image held in memory (header, index, data); a new unlinked Archive,
// or null when the bytes are not a mountable archive. Free it with FreeArchive.
Archive* ReadArchiveImage(const uint8_t* bytes, size_t size);
// Frees an archive's entries and the record itself (it must not be linked in ArchiveList).
void FreeArchive(Archive* archive);

// h := seed; h := h - b for every byte; result h x length (all modulo 2^32). 0 for null.
uint32_t EntryNameHash(const char* name);
// The first entry of the archive, in index order, with that hash and exactly that name.
ArchiveEntry* FindArchiveEntry(const Archive* archive, uint32_t nameHash, const char* name);

// Rewrites a path in place the way archive lookups see it: '/' becomes '\', ASCII capitals
// are lowered except right after a byte of 0x81 or above. Returns the offset of the first
// byte that is none of '.', '/' and '\'. The packer names entries with the same routine.
size_t NormaliseArchivePath(char* path);
// Finds the entry a path names: normalises path in place, drops its first component and
// looks the rest up, first in the archives whose base name begins with that component, then
// in every archive; the first archive in list order wins. Null for a name without a folder
// part or when no archive holds it. *owner (when given) receives the archive.
ArchiveEntry* LocateArchiveEntry(char* path, Archive** owner);

// Turns an entry's stored bytes into its content: undoes the scrambled head in place, then
// inflates when the archive is compressed. stored is a memory block of at least
// storedSize + 1 bytes holding the entry's storedSize bytes, and the routine takes it over:
// on success *content is the content block (stored itself for a stored entry) and
// *contentSize its size; on failure everything is freed, *content is null and 0 returned
// (a stream that does not inflate to exactly the original size is a failure).
int DecodeArchiveEntry(const ArchiveEntry* entry, uint8_t* stored, void** content, uint32_t* contentSize);

// The archive backend of the FileObject. OpenArchiveFile (declared with OpenFile in
// foundation/file_object.h) finds the entry, opens a stream of its own on the archive and
// installs these. Streaming reads and seeks stay inside the entry's stored bytes.
int ArchiveFileSize(FileObject* file);  // open: size := original (deflated) or stored size; 1
int ArchiveFileLoad(FileObject* file);  // load: the whole entry, descrambled and inflated
uint32_t ArchiveFileRead(FileObject* file, void* dest, uint32_t elementSize, uint32_t count);
int ArchiveFileSeek(FileObject* file, int32_t offset, int origin);  // 2 counts back from the end
int32_t ArchiveFileTell(FileObject* file);                          // from the entry's start
int ArchiveFileClose(FileObject* file);
void InstallArchiveFileOps(FileObject* file);
