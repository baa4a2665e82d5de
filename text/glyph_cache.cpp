// The glyph cache and glyph sprites.
#include "text/glyph_cache.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <new>

#include "foundation/cpu_image.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/random.h"

GlyphCacheEntry GlyphCache;

namespace {

void ResetHead() {
  GlyphCache.fontKey = 0;
  GlyphCache.code = 0;
  GlyphCache.id = -1;
  GlyphCache.image = nullptr;
  GlyphCache.previous = nullptr;
  GlyphCache.next = nullptr;
}

GlyphCacheEntry* Tail() {
  GlyphCacheEntry* entry = &GlyphCache;
  while (entry->next) entry = entry->next;
  return entry;
}

void Unlink(GlyphCacheEntry* entry) {
  if (entry->previous) entry->previous->next = entry->next;
  if (entry->next) entry->next->previous = entry->previous;
  entry->previous = entry->next = nullptr;
}

void FreeEntry(GlyphCacheEntry* entry) {
  DestroyImage(&entry->image);
  delete entry;
}

// The first entry drawn with the record's font and style for the code. The key narrows the
// walk; the style comparison keeps two fonts whose keys collide apart.
GlyphCacheEntry* FindEntry(const FontRecord& record, uint32_t code) {
  const uint32_t key = FontKey(&record);
  for (GlyphCacheEntry* entry = GlyphCache.next; entry; entry = entry->next)
    if (entry->fontKey == key && entry->code == code && SameGlyphFont(entry->font, record)) return entry;
  return nullptr;
}

// A free id in kMinGlyphId..kMaxGlyphId, the search starting at a pseudo-random point so that
// ids do not follow the order of making; -1 when every id is taken.
int32_t FreeGlyphId(uint32_t fontKey, const GlyphCacheEntry* entry) {
  std::bitset<kMaxGlyphId + 1> used;
  for (const GlyphCacheEntry* e = GlyphCache.next; e; e = e->next)
    if (e != entry && e->id >= kMinGlyphId && e->id <= kMaxGlyphId) used.set(size_t(e->id));
  plat::SeedRandom(uint32_t(plat::TimeSeconds()) + plat::NowMs() + fontKey +
                   uint32_t(reinterpret_cast<uintptr_t>(entry)));
  constexpr int32_t kIdCount = kMaxGlyphId - kMinGlyphId + 1;
  const int32_t start = plat::Random() % kIdCount;
  for (int32_t step = 0; step < kIdCount; ++step) {
    const int32_t id = kMinGlyphId + (start + step) % kIdCount;
    if (!used.test(size_t(id))) return id;
  }
  return -1;
}

// The image a glyph of the record needs: its cell, larger by the outline margin when outlined.
CpuImage* MakeGlyphImage(const FontRecord& record, uint32_t code) {
  int32_t width = 0;
  int32_t rows = 0;
  if (!GetGlyphCellSize(code, &width, &rows)) return nullptr;
  if (record.effectFlags & OutlineMask) {
    width += OutlineMargin;
    rows += OutlineMargin;
  }
  return CreateImage(width, rows, 0, 0);
}

}  // namespace

int InitGlyphCache() {
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  while (GlyphCacheEntry* entry = GlyphCache.next) {
    Unlink(entry);
    FreeEntry(entry);
  }
  ResetHead();
  GlyphCache.bitmap.assign(kGlyphBitmapSize, 0);
  CurrentFont = FontRecord{};
  return 1;
}

int CreateGlyphImage(FontRecord* record, uint32_t code) {
  if (!record) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return -1;
  CpuImage* image = MakeGlyphImage(*record, code);
  if (!image) return -1;
  // The entry and the sprites that borrow the image each hold a reference.
  MarkImagePreloaded(image);
  auto* entry = new (std::nothrow) GlyphCacheEntry;
  if (!entry) {
    DestroyImage(&image);
    return -1;
  }
  entry->image = image;
  GlyphCacheEntry* tail = Tail();
  tail->next = entry;
  entry->previous = tail;
  if (!RasterizeGlyph(record, &entry->glyphMetrics, image, code)) {
    Unlink(entry);
    FreeEntry(entry);
    return -1;
  }
  // A failure leaves the text metrics zero; the entry is still good for drawing.
  FontMetricsRetrying(&entry->textMetrics);
  const uint32_t copy = std::max(kGlyphBitmapSize, record->glyphBuffer ? record->glyphBufferSize : 0);
  entry->bitmap.assign(copy, 0);
  if (record->glyphBuffer) std::memcpy(entry->bitmap.data(), record->glyphBuffer, record->glyphBufferSize);
  entry->fontKey = FontKey(record);
  entry->code = code;
  entry->font = *record;
  entry->font.font = entry->font.previousFont = plat::kNoFont;
  entry->font.glyphBuffer = nullptr;
  entry->font.glyphBufferSize = 0;
  entry->id = FreeGlyphId(entry->fontKey, entry);
  if (entry->id < 0) {
    Unlink(entry);
    FreeEntry(entry);
    return -1;
  }
  return entry->id;
}

int FindGlyphImage(FontRecord* record, uint32_t code, const uint8_t** bitmap,
                   plat::GlyphMetrics* glyphMetrics, plat::FontMetrics* textMetrics) {
  if (!record) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  const GlyphCacheEntry* entry = FindEntry(*record, code);
  if (!entry) return 0;
  if (bitmap) *bitmap = entry->bitmap.data();
  if (glyphMetrics) *glyphMetrics = entry->glyphMetrics;
  if (textMetrics) *textMetrics = entry->textMetrics;
  return 1;
}

int FreeGlyphImage(int glyphId) {
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  if (glyphId < 0) return 0;  // the head's id, and no entry has another negative one
  for (GlyphCacheEntry* entry = GlyphCache.next; entry; entry = entry->next) {
    if (entry->id != glyphId) continue;
    Unlink(entry);
    FreeEntry(entry);
    return 1;
  }
  return 0;
}

Sprite* CreateGlyphSprite(FontRecord* record, uint32_t code) {
  if (!record) return nullptr;
  TextLockGuard textLock;
  if (!textLock.owns()) return nullptr;
  Sprite* sprite = AllocSprite();
  if (!sprite) return nullptr;
  if (const GlyphCacheEntry* entry = FindEntry(*record, code)) {
    RetainImage(entry->image);
    sprite->image = entry->image;
    sprite->ownsImage = 1;  // the release drops this sprite's reference
    return sprite;
  }
  sprite->image = MakeGlyphImage(*record, code);
  if (!sprite->image) {
    ReleaseSprite(&sprite);
    return nullptr;
  }
  RasterizeGlyph(record, nullptr, sprite->image, code);
  sprite->ownsImage = 1;
  return sprite;
}

int CountGlyphCacheEntries() {
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  int count = 0;
  for (const GlyphCacheEntry* entry = GlyphCache.next; entry; entry = entry->next) ++count;
  return count;
}
