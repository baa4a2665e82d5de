// The preload cache: whole files that the script loads into memory in advance (LoadFile),
// with their decoded images on request, so later opens of the same name copy a buffer
// instead of touching the disk or inflating an archive entry. OpenFile serves a cached name
// as a memory file.
//
// Entries are shared by reference counts: the table holds one reference, every memory file
// reading from an entry holds one, so UnloadFile (or teardown) can drop an entry while a
// sound or image load still reads it; the last holder frees it. The table is guarded by its
// own mutex, taken only for short lookups and changes (never while a file is read or an
// image decoded). Images are owned by the image code: the cache keeps a pointer and hands it
// back through the callbacks below, so that side counts the image's users.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/file_object.h"

struct CpuImage;

constexpr uint32_t kPreloadSlots = 1024;

struct PreloadEntry {
  FileObject file;  // the whole file in its buffer; path normalised, nameHash of that path
  CpuImage* image;  // decoded at preload time, or null
  std::atomic<uint32_t> references;
};

// How the cache reaches the image code. load decodes the named file (it finds this very
// entry through the cache) and returns an image with one reference for the cache, or null;
// retain (called under the table lock, so it must not call back into the cache) adds a
// reference for a caller of AcquirePreloadedImage; release drops the cache's
// (or a caller's) reference and, for the cache's, clears the image's preloaded mark.
struct PreloadImageOps {
  CpuImage* (*load)(const char* normalisedPath);
  void (*retain)(CpuImage* image);
  void (*release)(CpuImage* image, int fromCache);
};
// Installs the callbacks (null clears them: images are then never decoded).
void SetPreloadImageOps(const PreloadImageOps* ops);

// The cache's path form: '\' becomes '/', ASCII capitals are lowered; a byte of 0x81 or
// above and the byte after it are left alone. 0 when the name is null or 260 bytes or more.
int NormalisePreloadName(const char* name, char* out /* 260 bytes */);

// Loads name into the cache (and decodes its image when decodeImage is non-zero). 1 when the
// file is in the cache afterwards (an already cached name is not reloaded, its image not
// decoded), 0 for a null name, a name of 260 bytes or more, a full table or a failed load.
int PreloadFile(const char* name, int decodeImage);
// With a name: releases the entry of that name (normalised form); 1 when one was released,
// 0 when none matched. With null: releases every entry and returns 1.
int ReleasePreloaded(const char* name);
// The number of live entries.
uint32_t CountPreloaded();

// Backend step of OpenFile: when the object's path (ASCII capitals lowered, separators as
// given) names a live entry, the object takes a reference to it, becomes a memory file and
// 1 is returned; else 0.
int OpenPreloadedFile(FileObject* file);
// Drops one reference; the last one frees the entry, its buffer and its image reference.
void ReleasePreloadReference(PreloadEntry* entry);
// The image decoded at preload time for name (normalised form), with a reference added
// through retain; null when there is none.
CpuImage* AcquirePreloadedImage(const char* name);
