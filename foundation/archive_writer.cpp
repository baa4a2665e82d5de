/*
 * Builds an archive image by growing two byte vectors side by side, index records and stored entry
 * bytes, then joining them behind the header once both sizes are known. Each entry is compressed
 * first and its head scrambled afterwards, the reverse of the order in which DecodeArchiveEntry
 * undoes them. Names must be final before key words are derived or the image is built, because
 * both the keys and the name scrambling depend on them.
 */
#include "foundation/archive_writer.h"

#include <zlib.h>

#include <cstring>

#include "foundation/archive.h"
#include "foundation/byte_cursor.h"
#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "foundation/scramble_tables.h"

static void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  out->insert(out->end(), b, b + 4);
}

static int Deflate(const std::vector<uint8_t>& content, std::vector<uint8_t>* out) {
  static const uint8_t kNothing = 0;
  uint8_t* stream = nullptr;
  // An empty vector's data() may be null, so empty content passes a real address with length 0.
  const uint32_t length =
      CompressBlock(content.empty() ? &kNothing : content.data(), static_cast<uint32_t>(content.size()), &stream);
  if (length == 0) return 0;
  out->assign(stream, stream + length);
  FreeBlock(stream);
  return 1;
}

int BuildArchiveImage(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options,
                      std::vector<uint8_t>* out, ArchiveImageLayout* layout) {
  if (!out) return 0;
  if (entries.size() > UINT32_MAX) return 0;
  std::vector<uint8_t> index;
  std::vector<uint8_t> data;
  std::vector<size_t> recordOffsets;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArchiveWriterEntry& e = entries[i];
    if (e.name.size() >= kArchiveNameLimit || e.content.size() > UINT32_MAX) return 0;
    std::vector<uint8_t> stored;
    if (options.compressed) {
      if (!Deflate(e.content, &stored)) return 0;
    } else {
      stored = e.content;
    }
    const uint32_t nameLength = static_cast<uint32_t>(e.name.size());
    const uint32_t originalSize = static_cast<uint32_t>(e.content.size());
    if (options.scrambled) {
      // ReadArchiveIndex recomputes this length, so both formulas must agree. A 10-byte name gives
      // 4106: of 5000 stored bytes the first 4106 are scrambled, of 500 all are.
      const uint32_t head = nameLength + kArchiveHeadExtra;
      const uint32_t scrambleLength = stored.size() < head ? static_cast<uint32_t>(stored.size()) : head;
      const uint32_t key =
          ArchiveEntryKey(options.keyWord1, options.keyWord2, EntryNameHash(e.name.c_str()), originalSize);
      ScrambleEntryHead(stored.data(), stored.size(), 0, key, scrambleLength);
    }
    // The first test keeps the subtraction from wrapping. Together they ensure that data.size(),
    // which becomes the next entry's offset, still fits 32 bits.
    if (data.size() > UINT32_MAX || stored.size() > UINT32_MAX - data.size()) return 0;

    // Counted from the start of the image: the first record lies at 41, and after a 5-byte name
    // the second at 41 + 26 = 67.
    recordOffsets.push_back(kArchiveHeaderSize + index.size());
    AppendU32(&index, nameLength);
    for (uint32_t j = 0; j < nameLength; ++j)
      index.push_back(ScrambleArchiveNameByte(static_cast<uint8_t>(e.name[j]), options.keyWord1,
                                              options.keyWord2, static_cast<uint32_t>(i), j));
    index.push_back(0);  // entry type
    AppendU32(&index, 0);
    AppendU32(&index, static_cast<uint32_t>(data.size()));
    AppendU32(&index, static_cast<uint32_t>(stored.size()));
    AppendU32(&index, originalSize);
    data.insert(data.end(), stored.begin(), stored.end());
  }
  if (index.size() > UINT32_MAX - kArchiveHeaderSize) return 0;

  std::vector<uint8_t> image(kArchiveHeaderSize, 0);
  std::memcpy(image.data(), "TVA", 3);
  PutU32(&image[3], 1);
  PutU32(&image[7], options.keyWord1);
  PutU32(&image[11], options.keyWord2);
  image[15] = options.compressed ? 1 : 0;
  image[16] = options.scrambled ? 1 : 0;
  PutU32(&image[17], static_cast<uint32_t>(entries.size()));
  // Bytes 21 to 36 keep their initial zeros; ReadArchiveHeader skips them.
  PutU32(&image[37], static_cast<uint32_t>(index.size()));
  image.insert(image.end(), index.begin(), index.end());
  image.insert(image.end(), data.begin(), data.end());
  if (layout) {
    layout->recordOffsets = std::move(recordOffsets);
    layout->dataStart = kArchiveHeaderSize + index.size();
  }
  *out = std::move(image);
  return 1;
}

std::string ArchiveEntryNameFor(std::string_view relativePath) {
  std::string name(relativePath);
  NormaliseArchivePath(name.data());
  // Only "." folders and separators are dropped: a leading dot may belong to a file name.
  size_t start = 0;
  // "./.Cfg/A.txt" is first normalised to ".\.cfg\a.txt", then loses two bytes and becomes
  // ".cfg\a.txt". A path of separators alone ends as an empty name.
  while (true) {
    if (name.compare(start, 2, ".\\") == 0)
      start += 2;
    else if (name.compare(start, 1, "\\") == 0)
      start += 1;
    else
      break;
  }
  return name.substr(start);
}

// Both checksums run on across the entries, so their order matters. Content counts only through
// its size: changed bytes of equal length give the same key words.
void DeriveArchiveKeyWords(const std::vector<ArchiveWriterEntry>& entries, ArchiveWriteOptions* options) {
  uLong a = crc32(0L, Z_NULL, 0);
  uLong b = adler32(0L, Z_NULL, 0);
  for (const ArchiveWriterEntry& e : entries) {
    a = crc32(a, reinterpret_cast<const Bytef*>(e.name.data()), static_cast<uInt>(e.name.size()));
    uint8_t size[4];
    PutU32(size, static_cast<uint32_t>(e.content.size()));
    b = adler32(b, size, 4);
    b = adler32(b, reinterpret_cast<const Bytef*>(e.name.data()), static_cast<uInt>(e.name.size()));
  }
  options->keyWord1 = static_cast<uint32_t>(a);
  options->keyWord2 = static_cast<uint32_t>(b) ^ 0xA5A5A5A5u;
}
