#include "script/value_files.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/byte_cursor.h"
#include "foundation/system_variables.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "script/variables.h"

namespace {

// A record holds kind (1), three terminators of 4 bytes and the number (8), so the name,
// text and tag bytes share what is left.
constexpr uint32_t kRecordTextRoom = kValueRecordSize - 1 - 4 - 8 - 4 - 4;  // 1003

std::atomic<ValueApplier> gApplier{nullptr};
std::atomic<ReadHistorySaver> gHistorySaver{nullptr};
std::mutex gSaveFolderMutex;
std::string gSaveFolder;  // under gSaveFolderMutex
std::mutex gSaveMutex;    // one writer of the common value file at a time

std::string SaveFolder() {
  std::lock_guard<std::mutex> guard(gSaveFolderMutex);
  return gSaveFolder;
}

std::string CommonValuePath(const std::string& saveFolder) {
  return saveFolder.empty() ? std::string() : saveFolder + "/common/val.tvf";
}

size_t UsedRun(const VariableEntry* table, size_t count) {
  size_t n = 0;
  while (n < count && table[n].used) ++n;
  return n;
}

void WriteRecord(uint8_t* record, const VariableEntry& e) {
  char name[kVariableNameSize];
  char text[kVariableTextSize];
  char tag[kVariableTagSize];
  const size_t n = CopyTextBoundedN(name, sizeof name, e.name, sizeof e.name);
  size_t g = CopyTextBoundedN(tag, sizeof tag, e.tag, sizeof e.tag);
  size_t t = CopyTextBoundedN(text, sizeof text, e.text, sizeof e.text);
  // Too long for one record: the text gives way first, then the tag.
  if (n + t + g > kRecordTextRoom) {
    const size_t textRoom = n + g < kRecordTextRoom ? kRecordTextRoom - n - g : 0;
    t = CopyTextBoundedN(text, textRoom + 1, e.text, sizeof e.text);
  }
  if (n + t + g > kRecordTextRoom) g = CopyTextBoundedN(tag, kRecordTextRoom - n - t + 1, e.tag, sizeof e.tag);
  uint8_t* p = record;
  *p++ = e.kind;
  std::memcpy(p, name, n);
  p += n + 4;
  PutF64(p, e.number);
  p += 8;
  std::memcpy(p, text, t);
  p += t + 4;
  std::memcpy(p, tag, g);
}

uint8_t* BuildImage(char sigil, const char magic[4], uint32_t* outSize) {
  if (outSize) *outSize = 0;
  VariableTableGuard guard;
  size_t capacity = 0;
  const VariableEntry* table = GetVariableTable(sigil, &capacity);
  if (!table) return nullptr;
  const size_t count = UsedRun(table, capacity);
  const size_t total = count * kValueRecordSize + kValueHeaderSize;
  uint8_t* image = static_cast<uint8_t*>(AllocBlock(total));
  if (!image) return nullptr;
  std::memcpy(image, magic, 4);
  PutU32(image + 4, kValueFileMagicWord);
  PutU32(image + 8, static_cast<uint32_t>(total));
  PutU32(image + 12, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) WriteRecord(image + kValueHeaderSize + i * kValueRecordSize, table[i]);
  if (outSize) *outSize = static_cast<uint32_t>(total);
  return image;
}

// The fields of one record, as offsets into it.
struct RecordFields {
  uint8_t kind;
  size_t nameAt, nameLength, numberAt, textAt, textLength, tagAt, tagLength;
};

// Length of the text at `at` up to its zero, which must lie inside the record; -1 when none.
long FieldLength(const uint8_t* record, size_t at) {
  if (at >= kValueRecordSize) return -1;
  const void* zero = std::memchr(record + at, 0, kValueRecordSize - at);
  return zero ? static_cast<const uint8_t*>(zero) - (record + at) : -1;
}

bool ParseRecord(const uint8_t* record, RecordFields* f) {
  f->kind = record[0];
  f->nameAt = 1;
  long n = FieldLength(record, f->nameAt);
  if (n < 0) return false;
  f->nameLength = static_cast<size_t>(n);
  f->numberAt = f->nameAt + f->nameLength + 4;
  f->textAt = f->numberAt + 8;
  if (f->textAt > kValueRecordSize) return false;
  n = FieldLength(record, f->textAt);
  if (n < 0) return false;
  f->textLength = static_cast<size_t>(n);
  f->tagAt = f->textAt + f->textLength + 4;
  // A record that ends right after the text's terminator has no tag.
  n = f->tagAt < kValueRecordSize ? FieldLength(record, f->tagAt) : 0;
  if (n < 0) return false;
  f->tagLength = static_cast<size_t>(n);
  return true;
}

int ReadVals(char sigil, const uint8_t* content, uint32_t size) {
  if (!content) return 0;
  ByteCursor in(content, size);
  const uint32_t magic = in.U32();
  const uint32_t word = in.U32();
  in.U32();  // total size: the count and the content size decide what is read
  const uint32_t count = in.U32();
  if (!in.ok() || magic == 0 || word != kValueFileMagicWord) return 0;
  if (count > (size - kValueHeaderSize) / kValueRecordSize) return 0;

  std::vector<RecordFields> fields(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ParseRecord(content + kValueHeaderSize + static_cast<size_t>(i) * kValueRecordSize, &fields[i])) return 0;
  }
  VariableEntry* table = nullptr;
  {
    VariableTableGuard guard;
    size_t capacity = 0;
    table = GetVariableTable(sigil, &capacity);
    if (!table || count > capacity) return 0;
    ClearVariableEntries(table, capacity);
  }
  const ValueApplier apply = gApplier.load();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = content + kValueHeaderSize + static_cast<size_t>(i) * kValueRecordSize;
    const RecordFields& f = fields[i];
    VariableEntry& e = table[i];
    {
      VariableTableGuard guard;
      // An earlier record's system variable may have made a variable in this entry (the first
      // free one); the record takes the entry over whole.
      ClearVariableEntries(&e, 1);
      e.used = 1;
      e.kind = f.kind;
      CopyTextBoundedN(e.name, sizeof e.name, reinterpret_cast<const char*>(record + f.nameAt), f.nameLength);
      ByteCursor number(record + f.numberAt, 8);
      e.number = number.F64();
      CopyTextBoundedN(e.text, sizeof e.text, reinterpret_cast<const char*>(record + f.textAt), f.textLength);
      CopyTextBoundedN(e.tag, sizeof e.tag, reinterpret_cast<const char*>(record + f.tagAt), f.tagLength);
      e.nameHash = StringByteSum(e.name);
      e.tagHash = e.tag[0] ? StringByteSum(e.tag) : 0;
    }
    // Each record takes effect as it is read, before the next one is restored. Applied outside
    // the table lock: the applier reaches into other subsystems and their locks.
    if (apply) apply(&e);
  }
  return 1;
}

}  // namespace

uint8_t* BuildGlobalValImage(uint32_t* size) { return BuildImage('#', "TVSG", size); }
uint8_t* BuildLocalValImage(uint32_t* size) { return BuildImage('$', "TVSL", size); }

int ReadGlobalVals(const uint8_t* content, uint32_t size) { return ReadVals('#', content, size); }
int ReadLocalVals(const uint8_t* content, uint32_t size) { return ReadVals('$', content, size); }

int SaveGlobalVals() {
  if (!gSystem.SaveEnabled.load()) return 1;
  std::lock_guard<std::mutex> saving(gSaveMutex);
  const std::string folder = SaveFolder();
  const std::string path = CommonValuePath(folder);
  if (path.empty() || path.size() >= kFilePathSize) return 0;
  // The same folders as every save makes, "images" included.
  if (!MakeSaveFolders(folder.c_str(), 0)) return 0;

  FileObject file;
  if (!OpenFile(&file, path.c_str()) || !file.openForWriting(&file)) return 0;
  uint32_t size = 0;
  file.buffer = BuildGlobalValImage(&size);
  file.size = size;
  // The replace commits only when the stream closes cleanly; every failure before that
  // keeps the previous file.
  const bool written = file.buffer && file.pack(&file) && file.write(&file, file.buffer, 1, file.size) == file.size;
  if (!written) {
    file.release(&file);  // nothing written yet, or a short write: the old file stays
    return 0;
  }
  const int closed = file.close(&file);
  file.release(&file);
  if (closed != 0) return 0;
  if (const ReadHistorySaver saver = gHistorySaver.load()) saver();
  return 1;
}

int LoadCommonValueFile() {
  const std::string path = CommonValuePath(SaveFolder());
  if (path.empty()) return 0;
  FileObject file;
  if (!OpenFile(&file, path.c_str())) return 0;
  int result = 0;
  if (file.load(&file)) result = ReadGlobalVals(file.buffer, file.size);
  file.release(&file);
  return result;
}

void SetValueFilesSaveFolder(const char* saveFolder) {
  std::lock_guard<std::mutex> guard(gSaveFolderMutex);
  gSaveFolder = saveFolder ? saveFolder : "";
}

void InstallValueFiles() {
  SetGlobalValueLoader(LoadCommonValueFile);
  // System variables read back from a value file take effect as if a script had set them.
  SetValueApplier([](VariableEntry* entry) { return ApplySystemVariable(entry->name); });
}

void SetValueApplier(ValueApplier applier) { gApplier.store(applier); }
void SetReadHistorySaver(ReadHistorySaver saver) { gHistorySaver.store(saver); }
