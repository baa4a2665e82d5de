#include "script/read_history.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/byte_cursor.h"
#include "foundation/engine_state.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "script/block_scanner.h"
#include "script/script_context.h"

namespace {

// Flag blocks keep this much room behind the text, so a position just past the end that a
// reader computes still lands inside the block.
constexpr size_t kFlagSlack = 1024;
constexpr size_t kEntryHeadSize = 4 + kReadHistoryNameSize;

struct ReadHistory {
  uint32_t size = 0;
  uint8_t* flags = nullptr;  // memory block of at least size + kFlagSlack bytes; 1 = read
  char name[kReadHistoryNameSize] = {};
  ReadHistory* next = nullptr;
};

std::mutex gHistoryMutex;
ReadHistory* ReadHistoryList = nullptr;  // under gHistoryMutex

void FreeList(ReadHistory* entry) {
  while (entry) {
    ReadHistory* next = entry->next;
    FreeBlock(entry->flags);
    delete entry;
    entry = next;
  }
}

void Append(ReadHistory* entry) {
  if (!ReadHistoryList) {
    ReadHistoryList = entry;
    return;
  }
  ReadHistory* last = ReadHistoryList;
  while (last->next) last = last->next;
  last->next = entry;
}

bool NamePart(const char* path, char (&name)[kReadHistoryNameSize]) {
  return GetFileNamePart(path, name, sizeof name) != 0;
}

// The entry of the name part; with exactSize, only one of that size. Under gHistoryMutex.
ReadHistory* FindEntry(const char* name, const uint32_t* exactSize) {
  for (ReadHistory* e = ReadHistoryList; e; e = e->next) {
    if (std::strcmp(e->name, name) == 0 && (!exactSize || e->size == *exactSize)) return e;
  }
  return nullptr;
}

ReadHistory* FindFileEntry(const FileObject* file) {
  char name[kReadHistoryNameSize];
  if (!file || !NamePart(file->path, name)) return nullptr;
  return FindEntry(name, &file->size);
}

void TurnMarksIntoLineEnds(uint8_t* text, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    if (text[i] == 0x10) text[i] = '\n';
  }
}

// A new entry's flags: everything read except the line ends of script lines. Comments, and
// the line ends right behind them, count as read.
void FlagNewText(uint8_t* flags, uint8_t* text, uint32_t size) {
  // A 0x10 byte left by the scanner becomes a line end that counts as read.
  for (uint32_t i = 0; i < size; ++i) {
    if (text[i] == 0x10) text[i] = '\n';
    else if (text[i] == '\r' || text[i] == '\n') continue;
    flags[i] = 1;
  }
  bool inQuotes = false;
  const char* base = reinterpret_cast<const char*>(text);
  uint32_t i = 0;
  while (i < size) {
    if (text[i] == '"') inQuotes = !inQuotes;
    const char* p = base + i;
    if (!inQuotes && p[0] == '/' && (p[1] == '/' || p[1] == '*') && SkipComment(&p)) {
      uint32_t end = static_cast<uint32_t>(p - base);
      if (end > size) end = size;
      for (; i < end; ++i) flags[i] = 1;
      for (; i < size && (text[i] == '\r' || text[i] == '\n'); ++i) flags[i] = 1;
      continue;
    }
    ++i;
    while (i < size && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
}

// Builds the list from an unpacked file image. Every entry must lie whole inside the data;
// on any violation (or no memory) the whole list is dropped: false, *list null.
bool ParseImage(const uint8_t* data, size_t size, ReadHistory** list) {
  *list = nullptr;
  ByteCursor in(data, size);
  const uint32_t count = in.U32();
  if (!in.ok() || count > in.remaining() / kEntryHeadSize) return false;
  ReadHistory* head = nullptr;
  ReadHistory** tail = &head;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t flagCount = in.U32();
    char name[kReadHistoryNameSize];
    // The field is cut to 259 bytes and terminated whatever it holds.
    in.TextField(name, sizeof name, kReadHistoryNameSize);
    ReadHistory* entry = nullptr;
    if (in.ok() && flagCount <= in.remaining()) entry = new (std::nothrow) ReadHistory();
    if (entry) entry->flags = static_cast<uint8_t*>(AllocBlock(size_t{flagCount} + kFlagSlack));
    if (!entry || !entry->flags) {
      delete entry;
      FreeList(head);
      return false;
    }
    entry->size = flagCount;
    CopyTextField(entry->name, name);
    in.Read(entry->flags, flagCount);
    *tail = entry;
    tail = &entry->next;
  }
  *list = head;
  return true;
}

// Both texts equal once ASCII letters are upper-cased (word is upper case already).
bool EqualsIgnoringCase(const char* text, const char* word) {
  char upper[16];
  if (std::strlen(text) >= sizeof upper) return false;
  CopyTextField(upper, text);
  SjisToUpper(upper);
  return std::strcmp(upper, word) == 0;
}

std::string HistoryPath() {
  return std::string(gSettings.SaveFolder) + "\\common\\cqst.tvf";
}

// The offsets of a block's body in its file: from its body start to one byte behind its body
// end. 0 when the frame has no body.
bool BlockRange(const ScriptContext* context, const ScriptFrame* frame, uint32_t* first, uint32_t* end) {
  const FileObject& file = context->files[frame->fileSlot];
  const char* text = reinterpret_cast<const char*>(file.buffer);
  if (!text || !frame->bodyStart || !frame->bodyEnd) return false;
  *first = static_cast<uint32_t>(frame->bodyStart - text);
  const ptrdiff_t behind = frame->bodyEnd + 1 - text;
  *end = behind > 0 ? static_cast<uint32_t>(behind) : 0;
  return true;
}

const ScriptFrame* FindBlock(const ScriptContext* context, const char* filePart, const char* blockName) {
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (!f->inUse || f->fileSlot < 0 || f->fileSlot >= kScriptFileSlots) continue;
    const FileObject& file = context->files[f->fileSlot];
    char name[kReadHistoryNameSize];
    if (file.buffer && NamePart(file.path, name) && std::strcmp(name, filePart) == 0 && StrEqual(f->name, blockName))
      return f;
  }
  return nullptr;
}

// Applies a "TRUE" / other value to flags and tells whether all of them were set before.
int TestAndSet(uint8_t* flags, uint32_t first, uint32_t end, const char* value) {
  int all = 1;
  for (uint32_t i = first; i < end; ++i) all &= flags[i] != 0;
  if (value) {
    const uint8_t set = EqualsIgnoringCase(value, "TRUE") ? 1 : 0;
    for (uint32_t i = first; i < end; ++i) flags[i] = set;
  }
  return all;
}

}  // namespace

int RegisterReadHistory(FileObject* file) {
  char name[kReadHistoryNameSize];
  if (!file || !file->buffer || !NamePart(file->path, name)) return 0;
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  ReadHistory* entry = FindEntry(name, nullptr);
  if (entry && entry->size == file->size) {
    TurnMarksIntoLineEnds(file->buffer, file->size);
    return 1;
  }
  uint8_t* flags = static_cast<uint8_t*>(AllocBlock(size_t{file->size} + kFlagSlack));
  if (!flags) return 0;
  if (entry) {
    // Another size: the text was edited, and its read state starts again.
    FreeBlock(entry->flags);
  } else {
    entry = new (std::nothrow) ReadHistory();
    if (!entry) {
      FreeBlock(flags);
      return 0;
    }
    CopyTextField(entry->name, name);
    Append(entry);
  }
  entry->size = file->size;
  entry->flags = flags;
  FlagNewText(flags, file->buffer, file->size);
  return 1;
}

int MarkTextRead(const FileObject* file, uint32_t offset) {
  bool stopSkip = false;
  {
    std::lock_guard<std::mutex> guard(gHistoryMutex);
    ReadHistory* entry = FindFileEntry(file);
    if (!entry) return 0;
    if (offset >= entry->size) return 1;
    stopSkip = entry->flags[offset] == 0 && gSystem.SkipMode.load() && !gSystem.SkipAbsolute.load() &&
               gSystem.EngineState.load() == StateRunning;
    if (!stopSkip) {
      entry->flags[offset] = 1;
      return 1;
    }
  }
  // Skipping stops at the first text not read yet. SetSkipMode takes SceneLock, so it runs
  // outside the history's mutex.
  SetSkipMode(0);
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  if (ReadHistory* entry = FindFileEntry(file); entry && offset < entry->size) entry->flags[offset] = 1;
  return 1;
}

int IsTextRead(const FileObject* file, uint32_t offset) {
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  const ReadHistory* entry = FindFileEntry(file);
  return entry && offset < entry->size ? entry->flags[offset] : 0;
}

int MarkRangeRead(const FileObject* file, uint32_t first, uint32_t last) {
  char name[kReadHistoryNameSize];
  if (!file || !NamePart(file->path, name)) return 1;
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  ReadHistory* entry = FindEntry(name, nullptr);
  if (!entry) return 1;
  for (uint64_t i = first; i <= last && i < entry->size; ++i) entry->flags[i] = 1;
  return 1;
}

int SetReadFlags(const char* fileName, const char* blockName, const char* value) {
  char filePart[kReadHistoryNameSize];
  if (!fileName || !blockName || !NamePart(fileName, filePart)) return 0;
  if (EqualsIgnoringCase(blockName, "NULL")) {
    std::lock_guard<std::mutex> guard(gHistoryMutex);
    ReadHistory* entry = FindEntry(filePart, nullptr);
    if (!entry) return 0;
    if (value) TestAndSet(entry->flags, 0, entry->size, value);
    return 1;
  }
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t fileSize = 0;
  bool found = false;
  for (ScriptContext* c = CurrentChainHead(); c && !found; c = c->next) {
    if (const ScriptFrame* f = FindBlock(c, filePart, blockName)) {
      found = BlockRange(c, f, &first, &end);
      fileSize = c->files[f->fileSlot].size;
    }
  }
  if (!found) {
    // Scanned into a context of its own that no chain links to; scanning registers the file.
    ScriptContext* scratch = AllocStandaloneContext();
    if (!scratch) return 0;
    if (LoadScriptBlocks(fileName, scratch) >= 0) {
      if (const ScriptFrame* f = FindBlock(scratch, filePart, blockName)) {
        found = BlockRange(scratch, f, &first, &end);
        fileSize = scratch->files[f->fileSlot].size;
      }
    }
    FreeContext(scratch);
  }
  if (!found || first == 0 || end <= first) return 0;
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  ReadHistory* entry = FindEntry(filePart, &fileSize);
  if (!entry || entry->size < end) return 0;
  return TestAndSet(entry->flags, first, end, value);
}

uint8_t* BuildReadHistoryImage(uint32_t* size) {
  if (size) *size = 0;
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  uint64_t total = 4;
  uint32_t count = 0;
  for (const ReadHistory* e = ReadHistoryList; e; e = e->next) {
    total += kEntryHeadSize + e->size;
    ++count;
  }
  if (total > UINT32_MAX) return nullptr;
  uint8_t* image = static_cast<uint8_t*>(AllocBlock(static_cast<size_t>(total)));
  if (!image) return nullptr;
  PutU32(image, count);
  uint8_t* p = image + 4;
  for (const ReadHistory* e = ReadHistoryList; e; e = e->next) {
    PutU32(p, e->size);
    std::memcpy(p + 4, e->name, kReadHistoryNameSize);
    std::memcpy(p + kEntryHeadSize, e->flags, e->size);
    p += kEntryHeadSize + e->size;
  }
  if (size) *size = static_cast<uint32_t>(total);
  return image;
}

int ReadReadHistoryImage(const uint8_t* data, size_t size) {
  ReadHistory* list = nullptr;
  const bool ok = ParseImage(data, size, &list);
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  FreeList(ReadHistoryList);
  ReadHistoryList = list;
  return ok ? 1 : 0;
}

int SaveReadHistory() {
  if (!gSystem.SaveEnabled.load()) return 1;
  if (!EnsureSaveFolders(0)) return 0;
  const std::string path = HistoryPath();
  if (path.size() >= kFilePathSize) return 0;
  FileObject file;
  if (!OpenFile(&file, path.c_str()) || !file.openForWriting(&file)) return 0;
  uint32_t size = 0;
  file.buffer = BuildReadHistoryImage(&size);
  file.size = size;
  // The replace commits only when the stream closes cleanly; every failure before that keeps
  // the previous file.
  const bool written = file.buffer && file.pack(&file) && file.write(&file, file.buffer, 1, file.size) == file.size;
  const int closed = written ? file.close(&file) : -1;
  file.release(&file);
  return written && closed == 0 ? 1 : 0;
}

int LoadReadHistory() {
  if (!gSystem.SaveEnabled.load()) return 1;
  FreeReadHistory();
  const std::string path = HistoryPath();
  FileObject file;
  if (path.size() >= kFilePathSize || !OpenFile(&file, path.c_str())) return 0;
  int result = 0;
  if (file.load(&file)) result = ReadReadHistoryImage(file.buffer, file.size);
  file.release(&file);
  return result;
}

int FreeReadHistory() {
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  const int had = ReadHistoryList ? 1 : 0;
  FreeList(ReadHistoryList);
  ReadHistoryList = nullptr;
  return had;
}

int CountReadHistoryEntries() {
  std::lock_guard<std::mutex> guard(gHistoryMutex);
  int n = 0;
  for (const ReadHistory* e = ReadHistoryList; e; e = e->next) ++n;
  return n;
}
