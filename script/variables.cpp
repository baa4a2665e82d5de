#include "script/variables.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/bounded_text.h"
#include "foundation/memory_block.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "platform/event.h"

namespace {

// Leaf lock of the store: nothing else is taken while it is held, except through the
// re-entrant calls of this file.
std::recursive_mutex gVariableMutex;
VariableBlock* gBlock = nullptr;  // under gVariableMutex; kept for the whole run
std::atomic<GlobalValueLoader> gGlobalValueLoader{nullptr};
SystemVariableSources gSources{};  // under gVariableMutex

struct Table {
  VariableEntry* entries = nullptr;
  size_t count = 0;
};

// Caller holds the mutex.
Table TableFor(char sigil) {
  Table t;
  size_t count = 0;
  t.entries = GetVariableTable(sigil, &count);
  if (t.entries) t.count = count;
  return t;
}

std::atomic<ArrayNameResolver> gArrayNameResolver{nullptr};

// True when name fits the name field (with its NUL).
bool NameFits(const char* name) { return std::strlen(name) < kVariableNameSize; }

// A name as the tables hold it: copied into work and its subscripts rewritten by the resolver
// ("$a[1][2]" becomes "$a/1/2"). False for a null name, one without a sigil, and one that does not
// fit the name field before or after the rewrite: such a name finds no variable. The work
// buffer is larger than the field so that an over-long result is seen whole and refused rather
// than cut into the name of some other variable.
bool PrepareName(const char* name, char (&work)[kVariableTextSize]) {
  // A name without a sigil is refused before its subscripts would be evaluated for nothing.
  if (!name || (name[0] != '#' && name[0] != '$') || !NameFits(name)) return false;
  CopyTextField(work, name);
  if (std::strchr(work, '[')) {
    if (const ArrayNameResolver resolve = gArrayNameResolver.load()) resolve(work, sizeof work);
  }
  return work[0] != '\0' && NameFits(work);
}

// Scans the used run for name. Returns the entry, or null with *firstUnused set to the index of
// the first unused entry (t.count when the table is full). Caller holds the mutex.
VariableEntry* ScanTable(const Table& t, const char* name, uint32_t key, size_t* firstUnused) {
  for (size_t i = 0; i < t.count; ++i) {
    VariableEntry& e = t.entries[i];
    if (!e.used) {
      if (firstUnused) *firstUnused = i;
      return nullptr;
    }
    if (e.nameHash == key && StrEqual(e.name, name)) return &e;
  }
  if (firstUnused) *firstUnused = t.count;
  return nullptr;
}

// Sets entry to the number 1 the way the evaluator's "=TRUE" does: a text variable loses its
// text, every variable becomes a number.
void StoreTrue(VariableEntry* e) {
  if (e->kind == VariableText) std::memset(e->text, 0, sizeof e->text);
  e->number = 1.0;
  e->kind = VariableNumber;
}

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Letters, digits, '_' and whole two-byte characters only: such a base can name nothing but
// the one variable it is meant to.
bool IsPlainWord(const char* begin, const char* end) {
  for (const char* p = begin; p < end;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (IsWordByte(c)) {
      ++p;
    } else if (IsSjisLeadByte(c) && p + 1 < end && p[1] != '\0') {
      p += 2;
    } else {
      return false;
    }
  }
  return true;
}

bool EndsWithImageExtension(const char* name, size_t length) {
  if (length < 4) return false;
  char ext[5];
  std::memcpy(ext, name + length - 4, 4);
  ext[4] = '\0';
  SjisToLower(ext);
  return std::strcmp(ext, ".jpg") == 0 || std::strcmp(ext, ".png") == 0 ||
         std::strcmp(ext, ".bmp") == 0;
}

// "Kept" rule: returns true with *value the number of an existing variable (which the caller
// then applies to the engine, outside the store's lock: appliers may signal events or take other
// locks); a missing one is made a number holding the engine's current value.
bool ReadKeptNumber(const char* name, double current, double* value) {
  VariableTableGuard guard;
  if (VariableEntry* e = FindVariable(name)) {
    *value = e->number;
    return true;
  }
  if (VariableEntry* created = FindOrCreateVariable(name)) {
    created->kind = VariableNumber;
    created->number = current;
  }
  return false;
}

uint32_t TruncToU32(double v) { return static_cast<uint32_t>(TruncToInt32(v)); }

void FallbackSetPlaySpeed(int32_t index) {
  const int32_t clamped = ClampInt32(index, 1, 12);
  gSystem.PlaySpeedIndex.store(static_cast<uint32_t>(clamped));
  {
    VariableTableGuard guard;
    if (VariableEntry* e = FindVariable("#SYSTEM_play_speed")) e->number = clamped;
  }
  if (gSystem.VariableChangedEvent) plat::SetEvent(gSystem.VariableChangedEvent);
}

// The thumbnail rule: made a number; missing or not above 0 becomes fallback, and so does the
// engine's size.
void EnsureThumbnailSize(const char* name, double fallback, AtomicU32& engineValue) {
  bool reset = false;
  {
    VariableTableGuard guard;
    VariableEntry* existing = FindVariable(name);
    VariableEntry* e = existing ? existing : FindOrCreateVariable(name);
    if (!e) return;
    e->kind = VariableNumber;
    if (!existing || !(e->number > 0)) {
      e->number = fallback;
      reset = true;
    }
  }
  if (reset) engineValue.store(static_cast<uint32_t>(fallback));
}

}  // namespace

VariableTableGuard::VariableTableGuard() { gVariableMutex.lock(); }
VariableTableGuard::~VariableTableGuard() { gVariableMutex.unlock(); }

VariableBlock* GetVariableBlock() {
  std::lock_guard<std::recursive_mutex> lock(gVariableMutex);
  if (!gBlock) gBlock = static_cast<VariableBlock*>(AllocBlock(sizeof(VariableBlock)));
  return gBlock;
}

VariableEntry* GetVariableTable(char sigil, size_t* count) {
  if (count) *count = 0;
  if (sigil != '#' && sigil != '$') return nullptr;
  VariableBlock* block = GetVariableBlock();
  if (!block) return nullptr;
  if (sigil == '#') {
    if (count) *count = kGlobalVariableCount;
    return block->GlobalVariables;
  }
  if (count) *count = kLocalVariableCount;
  return block->LocalVariables;
}

size_t WalkVariables(char sigil, VariableVisitor visit, void* context) {
  if (!visit) return 0;
  VariableTableGuard guard;
  const Table t = TableFor(sigil);
  size_t visited = 0;
  for (size_t i = 0; i < t.count && t.entries[i].used; ++i) {
    ++visited;
    if (!visit(&t.entries[i], context)) break;
  }
  return visited;
}

namespace {

// FindOrCreateVariable for a prepared name (no further rewriting: a name whose subscripts
// failed keeps them and is looked up as it stands, without evaluating them twice).
VariableEntry* FindOrCreatePrepared(const char* name) {
  VariableTableGuard guard;
  const Table t = TableFor(name[0]);
  if (!t.entries) return nullptr;
  const uint32_t key = StringByteSum(name);
  size_t slot = 0;
  if (VariableEntry* found = ScanTable(t, name, key, &slot)) return found;
  if (slot >= t.count) return nullptr;

  uint8_t kind = VariableUnassigned;
  if (const char* slash = std::strchr(name, '/')) {
    // An element takes its base's kind. The base is had first, so a table with room for only
    // one of the two refuses the element instead of leaving it without a base.
    char base[kVariableNameSize];
    const size_t baseLength = static_cast<size_t>(slash - name);
    std::memcpy(base, name, baseLength);
    base[baseLength] = '\0';
    VariableEntry* baseEntry = FindOrCreatePrepared(base);
    if (!baseEntry) return nullptr;
    kind = baseEntry->kind;
    // The base may have taken the slot.
    if (VariableEntry* found = ScanTable(t, name, key, &slot)) return found;
    if (slot >= t.count) return nullptr;
  }

  VariableEntry* e = &t.entries[slot];
  std::memset(e, 0, sizeof *e);
  e->used = 1;
  e->nameHash = key;
  CopyTextField(e->name, name);
  e->kind = kind;
  return e;
}

VariableEntry* FindPrepared(const char* name) {
  if (std::strchr(name, '/')) return FindOrCreatePrepared(name);
  VariableTableGuard guard;
  const Table t = TableFor(name[0]);
  if (!t.entries) return nullptr;
  return ScanTable(t, name, StringByteSum(name), nullptr);
}

}  // namespace

void SetArrayNameResolver(ArrayNameResolver resolver) { gArrayNameResolver.store(resolver); }

VariableEntry* FindOrCreateVariable(const char* name) {
  char work[kVariableTextSize];
  if (!PrepareName(name, work)) return nullptr;
  return FindOrCreatePrepared(work);
}

VariableEntry* FindVariable(const char* name) {
  char work[kVariableTextSize];
  if (!PrepareName(name, work)) return nullptr;
  return FindPrepared(work);
}

int CountArrayElements(const char* name) {
  char work[kVariableTextSize];
  if (!PrepareName(name, work)) return 0;
  VariableTableGuard guard;
  int count = 0;
  const size_t length = std::strlen(work);
  if (length + 1 < kVariableNameSize) {
    char prefix[kVariableNameSize];
    std::memcpy(prefix, work, length);
    prefix[length] = '/';
    prefix[length + 1] = '\0';
    const Table t = TableFor(work[0]);
    for (size_t i = 0; i < t.count && t.entries[i].used; ++i) {
      const VariableEntry& e = t.entries[i];
      if (std::strncmp(e.name, prefix, length + 1) != 0) continue;
      if (std::strchr(e.name + length + 1, '/')) continue;  // an element of an element
      if (e.text[0] != '\0' || e.number != 0 || e.kind != VariableUnassigned) ++count;
    }
  }
  if (count == 0 && FindPrepared(work)) return 1;
  return count;
}

VariableEntry* FindVariableByTag(const char* prefix, const char* tag) {
  char work[kVariableTextSize];
  if (!tag || !PrepareName(prefix, work)) return nullptr;
  const uint32_t tagKey = StringByteSum(tag);
  if (tagKey == 0) return nullptr;
  const size_t prefixLength = std::strlen(work);
  VariableTableGuard guard;
  const Table t = TableFor(work[0]);
  for (size_t i = 0; i < t.count && t.entries[i].used; ++i) {
    VariableEntry& e = t.entries[i];
    if (e.tagHash != 0 && e.tagHash == tagKey && StrEqual(e.tag, tag) &&
        std::strncmp(e.name, work, prefixLength) == 0) {
      return &e;
    }
  }
  return nullptr;
}

int ClearVariableEntries(VariableEntry* table, size_t count) {
  if (!table) return 0;
  std::memset(static_cast<void*>(table), 0, count * sizeof(VariableEntry));
  return 1;
}

int ClearGlobalVariables() {
  VariableTableGuard guard;
  VariableBlock* block = GetVariableBlock();
  if (!block) return 0;
  return ClearVariableEntries(block->GlobalVariables, kGlobalVariableCount);
}

int ClearLocalVariables() {
  VariableTableGuard guard;
  VariableBlock* block = GetVariableBlock();
  if (!block) return 0;
  return ClearVariableEntries(block->LocalVariables, kLocalVariableCount);
}

int MarkImageSeen(const char* name) {
  if (!name) return 0;
  const size_t length = std::strlen(name);
  if (length < 6) return 0;
  // The extension is left off; a name without one of these loses its last byte.
  const char* end = EndsWithImageExtension(name, length) ? name + length - 4 : name + length - 1;
  const char* start = name;
  for (const char* p = name; p < end; ++p) {
    if (*p == '/') start = p + 1;  // '\' does not separate here
  }
  if (start >= end) return 0;
  const size_t baseLength = static_cast<size_t>(end - start);
  const bool marked = (baseLength >= 2 && (std::strncmp(start, "ev", 2) == 0 ||
                                           std::strncmp(start, "bg", 2) == 0)) ||
                      (baseLength >= 3 && (std::strncmp(start, "obj", 3) == 0 ||
                                           std::strncmp(start, "img", 3) == 0));
  if (!marked || !IsPlainWord(start, end) || baseLength + 1 >= kVariableNameSize) return 1;
  char variable[kVariableNameSize];
  variable[0] = '#';
  std::memcpy(variable + 1, start, baseLength);
  variable[baseLength + 1] = '\0';
  VariableTableGuard guard;
  if (VariableEntry* e = FindOrCreateVariable(variable)) StoreTrue(e);
  return 1;
}

void SetGlobalValueLoader(GlobalValueLoader loader) { gGlobalValueLoader.store(loader); }

int InitVariables() {
  if (!GetVariableBlock()) return 0;
  ClearGlobalVariables();
  // The common value file refills the "#" table here, before the system variables are applied.
  if (const GlobalValueLoader loader = gGlobalValueLoader.load(); loader && gSystem.SaveEnabled.load()) {
    loader();
  }
  InitSystemVariables();
  return 1;
}

void SetSystemVariableSources(const SystemVariableSources& sources) {
  VariableTableGuard guard;
  gSources = sources;
}

SystemVariableSources GetSystemVariableSources() {
  VariableTableGuard guard;
  return gSources;
}

uint32_t MaxTextureSizeFor(uint32_t w, uint32_t m) {
  if (w <= 256) return 256;
  if (w <= 512) return m > 6 ? 512 : 256;
  if (w <= 1024) return m > 24 ? 1024 : 512;
  return m > 96 ? 2048 : 1024;
}

int InitSystemVariables() {
  SystemVariableSources sources;
  {
    VariableTableGuard guard;
    sources = gSources;
  }
  double v = 0;
  if (ReadKeptNumber("#SYSTEM_text_speed",
                     std::round(static_cast<double>(gSystem.TextSpeed.load()) * 1000.0), &v)) {
    gSystem.TextSpeed.store(static_cast<float>(v / 1000.0));
  }
  if (ReadKeptNumber("#SYSTEM_keep_skip", gSystem.KeepSkip.load(), &v)) {
    gSystem.KeepSkip.store(TruncToU32(v));
  }
  if (ReadKeptNumber("#SYSTEM_skip_absolute", gSystem.SkipAbsolute.load(), &v)) {
    gSystem.SkipAbsolute.store(TruncToU32(v));
  }
  if (ReadKeptNumber("#SYSTEM_play_speed", gSystem.PlaySpeedIndex.load(), &v)) {
    (sources.setPlaySpeed ? sources.setPlaySpeed : FallbackSetPlaySpeed)(TruncToInt32(v));
  }
  SetVariableText("#SYSTEM_save_path", sources.saveFolder ? sources.saveFolder() : "");
  if (ReadKeptNumber("#SYSTEM_auto_wait_per_character", gSystem.AutoWaitPerCharacter.load(), &v)) {
    gSystem.AutoWaitPerCharacter.store(TruncToU32(std::round(v)));
  }
  if (ReadKeptNumber("#SYSTEM_auto_text_break_voice", gSystem.AutoTextBreakVoice.load(), &v)) {
    gSystem.AutoTextBreakVoice.store(TruncToU32(v));
  }
  if (ReadKeptNumber("#SYSTEM_click_break_voice", gSystem.ClickBreakVoice.load(), &v)) {
    gSystem.ClickBreakVoice.store(TruncToU32(v));
  }

  SetVariableText("#SYSTEM_information_os", gSystem.SysInfoOs);
  SetVariableText("#SYSTEM_information_cpu", gSystem.SysInfoCpu);
  SetVariableText("#SYSTEM_information_memory", gSystem.SysInfoMemory);
  SetVariableText("#SYSTEM_information_video", gSystem.SysInfoVideo);
  SetVariableText("#SYSTEM_information_directx", gSystem.SysInfoDirectX);
  SetVariableText("#SYSTEM_version", "1.00");

  const uint32_t width = sources.maxTextureWidth ? sources.maxTextureWidth() : 4096;
  const uint32_t memory = sources.freeVideoMemoryMiB ? sources.freeVideoMemoryMiB() : 256;
  SetVariableNumber("#SYSTEM_max_texture_size", MaxTextureSizeFor(width, memory));

  EnsureThumbnailSize("#SYSTEM_save_thumbnail_width", 100, gSystem.SaveThumbnailWidth);
  EnsureThumbnailSize("#SYSTEM_save_thumbnail_height", 75, gSystem.SaveThumbnailHeight);
  return 1;
}

int SetVariableNumber(const char* name, double value) {
  VariableTableGuard guard;
  VariableEntry* e = FindOrCreateVariable(name);
  if (!e) return 0;
  e->kind = VariableNumber;
  e->number = value;
  return 1;
}

int SetVariableText(const char* name, const char* text) {
  VariableTableGuard guard;
  VariableEntry* e = FindOrCreateVariable(name);
  if (!e) return 0;
  e->kind = VariableText;
  CopyTextField(e->text, text);
  return 1;
}

double GetVariableNumber(const char* name, double fallback) {
  VariableTableGuard guard;
  const VariableEntry* e = FindVariable(name);
  return e ? e->number : fallback;
}

int GetVariableText(const char* name, char* dest, size_t capacity) {
  VariableTableGuard guard;
  const VariableEntry* e = FindVariable(name);
  if (!e) {
    if (dest && capacity > 0) dest[0] = '\0';
    return 0;
  }
  if (dest && capacity > 0) CopyTextBounded(dest, capacity, e->text);
  return 1;
}

int VariableExists(const char* name) { return FindVariable(name) ? 1 : 0; }
