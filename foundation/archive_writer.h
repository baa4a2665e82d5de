// Builds TVA archive images in memory: the packer of tvstool and the fixtures of the tests.
// The running engine only reads archives. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveWriterEntry {
  std::string name;  // stored as given: use ArchiveEntryNameFor for names the engine finds
  std::vector<uint8_t> content;
};

struct ArchiveWriteOptions {
  bool compressed = true;  // every entry deflated (zlib stream)
  bool scrambled = true;   // the head of every entry substituted
  uint32_t keyWord1 = 0;
  uint32_t keyWord2 = 0;
};

// Where the parts of a built image lie, for fixtures that patch single fields.
struct ArchiveImageLayout {
  std::vector<size_t> recordOffsets;  // offset of each index record (its name length word)
  size_t dataStart = 0;
};

// Offsets of the fields inside an index record whose name is nameLength bytes long.
inline size_t ArchiveRecordOffsetField(uint32_t nameLength) { return 4 + nameLength + 1 + 4; }
inline size_t ArchiveRecordStoredField(uint32_t nameLength) { return ArchiveRecordOffsetField(nameLength) + 4; }
inline size_t ArchiveRecordOriginalField(uint32_t nameLength) { return ArchiveRecordStoredField(nameLength) + 4; }

// 1 with the whole archive in *out (entries in the given order); 0 for a name of 260 bytes
// or more, a failed compression, or an archive that outgrows the format's 32-bit fields.
int BuildArchiveImage(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options,
                      std::vector<uint8_t>* out, ArchiveImageLayout* layout = nullptr);

// The entry name under which the engine finds a file at relativePath inside the packed
// folder: lower case, '\' separators, no leading "./".
std::string ArchiveEntryNameFor(std::string_view relativePath);

// Key words derived from the entries' names and sizes, so the same input always gives the
// same archive and different inputs get different keys.
void DeriveArchiveKeyWords(const std::vector<ArchiveWriterEntry>& entries, ArchiveWriteOptions* options);
