#include "foundation/preload_cache.h"

#include <cstring>
#include <mutex>
#include <new>

#include "foundation/memory_block.h"

namespace {

std::mutex gPreloadMutex;
PreloadEntry* gPreloadTable[kPreloadSlots];  // under gPreloadMutex; null for a free slot
PreloadImageOps gImageOps;                   // under gPreloadMutex

bool IsLead(unsigned char c) { return c >= 0x81; }

// Lowers ASCII capitals (and, when slashes is set, turns '\' into '/'), leaving a byte of
// 0x81 or above and the byte after it alone. 0 for a null name or one that does not fit.
int PrepareName(const char* name, char* out, bool slashes) {
  if (!name) return 0;
  const size_t length = std::strlen(name);
  if (length >= kFilePathSize) return 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsLead(c) && i + 1 < length) {
      out[i] = name[i];
      out[i + 1] = name[i + 1];
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if (slashes && c == '\\') c = '/';
    out[i] = static_cast<char>(c);
  }
  out[length] = '\0';
  return 1;
}

bool Live(const PreloadEntry* e) { return e && e->file.buffer; }

// The slot of the live entry with this path, or -1. Caller holds gPreloadMutex.
int FindLocked(const char* path, uint32_t hash) {
  for (uint32_t i = 0; i < kPreloadSlots; ++i) {
    const PreloadEntry* e = gPreloadTable[i];
    if (Live(e) && e->file.nameHash == hash && std::strcmp(e->file.path, path) == 0) return static_cast<int>(i);
  }
  return -1;
}

int FreeSlotLocked() {
  for (uint32_t i = 0; i < kPreloadSlots; ++i) {
    if (!gPreloadTable[i]) return static_cast<int>(i);
  }
  return -1;
}

void DestroyEntry(PreloadEntry* entry) {
  if (entry->file.release) {
    entry->file.release(&entry->file);
  } else {
    FreeBlock(entry->file.buffer);
  }
  if (entry->image) {
    void (*release)(CpuImage*, int);
    {
      std::lock_guard<std::mutex> guard(gPreloadMutex);
      release = gImageOps.release;
    }
    if (release) release(entry->image, 1);
  }
  delete entry;
}

PreloadEntry* NewEntry() {
  PreloadEntry* e = new (std::nothrow) PreloadEntry;
  if (!e) return nullptr;
  std::memset(&e->file, 0, sizeof e->file);
  e->file.handle = -1;
  e->image = nullptr;
  e->references.store(1);
  return e;
}

}  // namespace

void SetPreloadImageOps(const PreloadImageOps* ops) {
  std::lock_guard<std::mutex> guard(gPreloadMutex);
  gImageOps = ops ? *ops : PreloadImageOps{};
}

int NormalisePreloadName(const char* name, char* out) { return PrepareName(name, out, true); }

void ReleasePreloadReference(PreloadEntry* entry) {
  if (entry && entry->references.fetch_sub(1) == 1) DestroyEntry(entry);
}

int OpenPreloadedFile(FileObject* file) {
  char lowered[kFilePathSize];
  // Separators are kept as given: only names written with '/' find their entries.
  if (!file || !PrepareName(file->path, lowered, false)) return 0;
  const uint32_t hash = FileNameHash(lowered);
  std::lock_guard<std::mutex> guard(gPreloadMutex);
  const int slot = FindLocked(lowered, hash);
  if (slot < 0) return 0;
  PreloadEntry* entry = gPreloadTable[slot];
  entry->references.fetch_add(1);
  file->preloadEntry = entry;
  file->position = 0;
  InstallMemoryFileOps(file);
  return 1;
}

int PreloadFile(const char* name, int decodeImage) {
  char normalised[kFilePathSize];
  if (!NormalisePreloadName(name, normalised)) return 0;
  const uint32_t hash = FileNameHash(normalised);
  {
    std::lock_guard<std::mutex> guard(gPreloadMutex);
    if (FindLocked(normalised, hash) >= 0) return 1;
    if (FreeSlotLocked() < 0) return 0;
  }

  // The file is read without the table lock, so other threads keep opening files meanwhile.
  PreloadEntry* entry = NewEntry();
  if (!entry) return 0;
  if (!OpenFile(&entry->file, name) || !entry->file.load || !entry->file.load(&entry->file)) {
    ReleaseFile(&entry->file);
    delete entry;
    return 0;
  }
  if (entry->file.close && entry->file.stream) entry->file.close(&entry->file);
  if (entry->file.preloadEntry) {  // cannot happen (the name was not cached), kept safe
    ReleasePreloadReference(entry->file.preloadEntry);
    entry->file.preloadEntry = nullptr;
  }
  std::memcpy(entry->file.path, normalised, sizeof normalised);
  entry->file.nameHash = hash;

  CpuImage* (*load)(const char*) = nullptr;
  {
    std::lock_guard<std::mutex> guard(gPreloadMutex);
    const int slot = FindLocked(normalised, hash) >= 0 ? -2 : FreeSlotLocked();
    if (slot < 0) {
      // Another thread cached the name first (1), or filled the table (0).
      ReleaseFile(&entry->file);
      delete entry;
      return slot == -2 ? 1 : 0;
    }
    gPreloadTable[slot] = entry;
    if (decodeImage && gImageOps.load) {
      load = gImageOps.load;
      entry->references.fetch_add(1);  // ours, while the image is decoded
    }
  }
  if (load) {
    CpuImage* image = load(normalised);
    bool kept = false;
    void (*release)(CpuImage*, int) = nullptr;
    {
      std::lock_guard<std::mutex> guard(gPreloadMutex);
      release = gImageOps.release;
      bool stillCached = false;
      for (uint32_t i = 0; i < kPreloadSlots; ++i) stillCached = stillCached || gPreloadTable[i] == entry;
      if (image && stillCached && !entry->image) {
        entry->image = image;
        kept = true;
      }
    }
    if (image && !kept && release) release(image, 1);
    ReleasePreloadReference(entry);
  }
  return 1;
}

int ReleasePreloaded(const char* name) {
  char normalised[kFilePathSize];
  if (name && !NormalisePreloadName(name, normalised)) return 0;
  PreloadEntry* taken[kPreloadSlots];
  uint32_t count = 0;
  {
    std::lock_guard<std::mutex> guard(gPreloadMutex);
    for (uint32_t i = 0; i < kPreloadSlots; ++i) {
      PreloadEntry* e = gPreloadTable[i];
      if (!e || (name && std::strcmp(e->file.path, normalised) != 0)) continue;
      taken[count++] = e;
      gPreloadTable[i] = nullptr;
      if (name) break;
    }
  }
  // Dropped outside the lock: freeing an entry may call back into the image code.
  for (uint32_t i = 0; i < count; ++i) ReleasePreloadReference(taken[i]);
  return name ? (count ? 1 : 0) : 1;
}

uint32_t CountPreloaded() {
  std::lock_guard<std::mutex> guard(gPreloadMutex);
  uint32_t n = 0;
  for (uint32_t i = 0; i < kPreloadSlots; ++i) n += Live(gPreloadTable[i]) ? 1 : 0;
  return n;
}

CpuImage* AcquirePreloadedImage(const char* name) {
  char normalised[kFilePathSize];
  if (!NormalisePreloadName(name, normalised)) return nullptr;
  std::lock_guard<std::mutex> guard(gPreloadMutex);
  const int slot = FindLocked(normalised, FileNameHash(normalised));
  if (slot < 0 || !gPreloadTable[slot]->image || !gImageOps.retain) return nullptr;
  gImageOps.retain(gPreloadTable[slot]->image);
  return gPreloadTable[slot]->image;
}
