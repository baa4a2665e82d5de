// The font service core: handles, the selection, realisations shared by equal fonts, the
// bounded glyph cache and the turning of glyphs. Backends are reached only through the
// FontBackend table.
#include "platform/fonts.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/fonts/font_backend.h"
#include "platform/text_convert.h"

namespace plat {
namespace {

using fonts::FaceRequest;
using fonts::FontBackend;
using fonts::OpenFace;
using fonts::RenderedGlyph;

// One opened face at one size and style, shared by every font that asks for the same.
struct Realisation {
  uint64_t serial = 0;
  OpenFace* face = nullptr;
  FontMetrics metrics;
  std::string family;
  bool vertical = false;
  int users = 0;
};

struct FontEntry {
  LogicalFont logical;
  Realisation* realisation = nullptr;
  bool deleted = false;  // the creator let go; freed when no longer selected
};

// A finished glyph as the query hands it out: padded rows, final metrics.
struct CachedGlyph {
  GlyphMetrics metrics;
  std::vector<uint8_t> bitmap;  // GlyphPitch(box width) x rows, or empty
};

struct GlyphKey {
  uint64_t realisation;
  uint32_t code;
  GlyphTurn turn;
  bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    return std::hash<uint64_t>()(k.realisation * 0x9E3779B97F4A7C15ull ^ k.code ^
                                 (uint64_t(k.turn) << 40));
  }
};

// The cache holds at most this many glyphs and this many bitmap bytes; the least recently
// used go first. A 512-pixel glyph is about 256 KB, so the byte bound is what matters for
// large text.
constexpr size_t kCacheGlyphs = 4096;
constexpr size_t kCacheBytes = 16u << 20;

using RealisationKey = std::tuple<std::string, int32_t, bool, bool, bool>;

struct Service {
  std::mutex m;
  bool started = false;
  FontBackendKind kind = FontBackendKind::FreeType;
  FontBackend backend{};
  std::map<FontHandle, FontEntry> fonts;
  std::map<RealisationKey, std::unique_ptr<Realisation>> realisations;
  FontHandle nextHandle = 1;
  uint64_t nextSerial = 1;
  FontHandle stock = kNoFont;
  FontHandle selected = kNoFont;
  std::list<std::pair<GlyphKey, CachedGlyph>> lru;  // most recent first
  std::unordered_map<GlyphKey, decltype(lru)::iterator, GlyphKeyHash> index;
  size_t cacheBytes = 0;
  uint64_t renders = 0;
  int failuresLeft = 0;
  // Fonts live until the process ends; they are closed then so that nothing is left over.
  ~Service();
};

Service& TheService() {
  static Service service;
  return service;
}

FontHandle MakeFont(Service& s, const LogicalFont& logical);

// With the mutex held. Fills the backend table and makes the stock font on first use.
void Start(Service& s) {
  if (s.started) return;
  s.started = true;
  if (s.kind == FontBackendKind::Fake) {
    fonts::FillFakeBackend(&s.backend);
  } else {
    fonts::FillFreeTypeBackend(&s.backend);
  }
  s.stock = MakeFont(s, LogicalFont{});
  s.selected = s.stock;
}

LogicalFont Normalised(const LogicalFont& in) {
  LogicalFont logical = in;
  // The first NUL ends the name, as it does in the fixed fields the engine copies from.
  const std::string_view face(in.face.c_str());
  logical.face.assign(face.substr(0, SjisPrefixLength(face, kMaxFaceBytes)));
  int64_t height = in.height < 0 ? -int64_t(in.height) : in.height;
  if (height == 0) height = kDefaultFontHeight;
  logical.height = int32_t(std::min<int64_t>(height, kMaxFontHeight));
  logical.weight = std::clamp(in.weight, 0, 900);
  return logical;
}

Realisation* Realise(Service& s, const LogicalFont& logical) {
  FaceRequest request;
  request.vertical = !logical.face.empty() && logical.face[0] == '@';
  request.face = SjisToUtf8(std::string_view(logical.face).substr(request.vertical ? 1 : 0));
  request.height = logical.height;
  request.bold = logical.weight >= 600;
  request.italic = logical.italic;
  RealisationKey key{request.face, request.height, request.bold, request.italic,
                     request.vertical};
  auto found = s.realisations.find(key);
  if (found != s.realisations.end()) return found->second.get();
  auto r = std::make_unique<Realisation>();
  r->face = s.backend.open(request, &r->metrics, &r->family);
  if (!r->face) return nullptr;
  r->serial = s.nextSerial++;
  r->vertical = request.vertical;
  Realisation* raw = r.get();
  s.realisations.emplace(key, std::move(r));
  return raw;
}

void DropCacheOf(Service& s, uint64_t serial) {
  for (auto it = s.lru.begin(); it != s.lru.end();) {
    if (it->first.realisation == serial) {
      s.cacheBytes -= it->second.bitmap.size();
      s.index.erase(it->first);
      it = s.lru.erase(it);
    } else {
      ++it;
    }
  }
}

void ReleaseRealisation(Service& s, Realisation* r) {
  if (--r->users > 0) return;
  DropCacheOf(s, r->serial);
  s.backend.close(r->face);
  for (auto it = s.realisations.begin(); it != s.realisations.end(); ++it) {
    if (it->second.get() == r) {
      s.realisations.erase(it);
      return;
    }
  }
}

FontHandle MakeFont(Service& s, const LogicalFont& in) {
  FontEntry entry;
  entry.logical = Normalised(in);
  entry.realisation = Realise(s, entry.logical);
  if (!entry.realisation) return kNoFont;
  ++entry.realisation->users;
  const FontHandle handle = s.nextHandle++;
  s.fonts.emplace(handle, std::move(entry));
  return handle;
}

void FreeFont(Service& s, FontHandle handle) {
  auto it = s.fonts.find(handle);
  if (it == s.fonts.end()) return;
  Realisation* r = it->second.realisation;
  s.fonts.erase(it);
  ReleaseRealisation(s, r);
}

FontEntry* Find(Service& s, FontHandle handle) {
  auto it = s.fonts.find(handle);
  return it == s.fonts.end() || it->second.deleted ? nullptr : &it->second;
}

// Turns a glyph a quarter turn counter-clockwise about the pen origin: the pixel at
// (column c, row r) of a w-wide box goes to (column r, row w - 1 - c); the box's left edge
// becomes -top and its top edge left + w.
void TurnBitmap(RenderedGlyph* g) {
  RenderedGlyph t;
  t.width = g->rows;
  t.rows = g->width;
  t.levels.assign(g->levels.size(), 0);
  for (uint32_t r = 0; r < g->rows; ++r) {
    for (uint32_t c = 0; c < g->width; ++c) {
      t.levels[size_t(g->width - 1 - c) * t.width + r] = g->levels[size_t(r) * g->width + c];
    }
  }
  t.left = -g->top;
  t.top = g->left + int32_t(g->width);
  t.advance = g->advance;
  *g = std::move(t);
}

// Renders and finishes one glyph for the cache: conversion, the '@' face's turn within the
// cell, the matrix turn, padding to the pitch.
bool RenderGlyph(Service& s, const Realisation& r, uint32_t code, GlyphTurn turn,
                 CachedGlyph* out) {
  const char32_t ch = SjisCodeToUnicode(code);
  const bool turnedInCell = r.vertical && code > 0xFF;
  RenderedGlyph g;
  if (!s.backend.render(r.face, code, ch, turnedInCell, &g)) return false;
  ++s.renders;
  if (g.levels.size() != size_t(g.width) * g.rows) return false;
  const bool ink = g.width > 0 && g.rows > 0;
  int32_t incX = g.advance;
  int32_t incY = 0;
  if (turnedInCell) {
    // Lying on its side, the glyph's cell [0, advance] x [-descent, ascent] must land on the
    // same cell of the line: turn it, then move it right by the ascent and down by the
    // descent. Along the line it advances by the cell height.
    if (ink) {
      TurnBitmap(&g);
      g.left += r.metrics.ascent;
      g.top -= r.metrics.descent;
    }
    incX = r.metrics.height;
  }
  if (turn == GlyphTurn::QuarterTurn) {
    if (ink) TurnBitmap(&g);
    incY = -incX;
    incX = 0;
  }
  GlyphMetrics& m = out->metrics;
  m.cellIncX = int16_t(std::clamp(incX, -32768, 32767));
  m.cellIncY = int16_t(std::clamp(incY, -32768, 32767));
  if (!ink) {
    // No ink: no bitmap, and a 1 x 1 box so that no caller divides by a zero width.
    m.boxWidth = 1;
    m.boxHeight = 1;
    m.originX = 0;
    m.originY = 0;
    out->bitmap.clear();
    return true;
  }
  m.boxWidth = g.width;
  m.boxHeight = g.rows;
  m.originX = g.left;
  m.originY = g.top;
  const uint32_t pitch = GlyphPitch(g.width);
  out->bitmap.assign(size_t(pitch) * g.rows, 0);
  for (uint32_t row = 0; row < g.rows; ++row) {
    std::copy_n(g.levels.begin() + size_t(row) * g.width, g.width,
                out->bitmap.begin() + size_t(row) * pitch);
  }
  return true;
}

const CachedGlyph* LookUp(Service& s, const Realisation& r, uint32_t code, GlyphTurn turn) {
  const GlyphKey key{r.serial, code, turn};
  auto hit = s.index.find(key);
  if (hit != s.index.end()) {
    s.lru.splice(s.lru.begin(), s.lru, hit->second);
    return &hit->second->second;
  }
  CachedGlyph glyph;
  if (!RenderGlyph(s, r, code, turn, &glyph)) return nullptr;
  s.cacheBytes += glyph.bitmap.size();
  s.lru.emplace_front(key, std::move(glyph));
  s.index.emplace(key, s.lru.begin());
  // Keep the newest glyph even when it alone is over the byte bound.
  while (s.lru.size() > 1 && (s.lru.size() > kCacheGlyphs || s.cacheBytes > kCacheBytes)) {
    s.cacheBytes -= s.lru.back().second.bitmap.size();
    s.index.erase(s.lru.back().first);
    s.lru.pop_back();
  }
  return &s.lru.front().second;
}

bool InjectedFailure(Service& s) {
  if (s.failuresLeft <= 0) return false;
  --s.failuresLeft;
  return true;
}

void Stop(Service& s) {
  s.lru.clear();
  s.index.clear();
  s.cacheBytes = 0;
  for (auto& [key, r] : s.realisations) s.backend.close(r->face);
  s.realisations.clear();
  s.fonts.clear();
  s.stock = kNoFont;
  s.selected = kNoFont;
  s.failuresLeft = 0;
  s.started = false;
}

Service::~Service() {
  std::lock_guard<std::mutex> lock(m);
  if (started) Stop(*this);
}

}  // namespace

FontHandle CreateFont(const LogicalFont& logical) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  return MakeFont(s, logical);
}

FontHandle SelectFont(FontHandle font) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  if (!Find(s, font)) return kNoFont;
  const FontHandle previous = s.selected;
  s.selected = font;
  // The selection was the last hold on a font its creator already deleted.
  auto it = s.fonts.find(previous);
  if (previous != font && it != s.fonts.end() && it->second.deleted) FreeFont(s, previous);
  return previous;
}

FontHandle SelectedFont() {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  return s.selected;
}

bool DeleteFont(FontHandle font) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  FontEntry* entry = Find(s, font);
  if (!entry || font == s.stock) return false;
  if (font == s.selected) {
    entry->deleted = true;
  } else {
    FreeFont(s, font);
  }
  return true;
}

FontHandle StockFont() {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  return s.stock;
}

bool GetLogicalFont(FontHandle font, LogicalFont* out) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  auto it = s.fonts.find(font);
  if (it == s.fonts.end() || !out) return false;
  *out = it->second.logical;
  return true;
}

std::string ResolvedFaceName(FontHandle font) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  auto it = s.fonts.find(font);
  return it == s.fonts.end() ? std::string() : it->second.realisation->family;
}

bool GetFontMetrics(FontMetrics* out) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  auto it = s.fonts.find(s.selected);
  if (it == s.fonts.end() || !out || InjectedFailure(s)) return false;
  const LogicalFont& logical = it->second.logical;
  *out = it->second.realisation->metrics;
  out->weight = logical.weight == 0 ? 400 : logical.weight;
  out->italic = logical.italic;
  out->underline = logical.underline;
  out->strikeOut = logical.strikeOut;
  return true;
}

uint32_t QueryGlyph(uint32_t code, GlyphTurn turn, GlyphMetrics* metrics, uint8_t* buffer,
                    uint32_t bufferSize) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  Start(s);
  auto it = s.fonts.find(s.selected);
  if (it == s.fonts.end() || InjectedFailure(s)) return kGlyphError;
  const CachedGlyph* glyph = LookUp(s, *it->second.realisation, code, turn);
  if (!glyph) return kGlyphError;
  const uint32_t size = uint32_t(glyph->bitmap.size());
  if (buffer) {
    if (bufferSize < size) return kGlyphError;
    std::copy(glyph->bitmap.begin(), glyph->bitmap.end(), buffer);
  }
  if (metrics) *metrics = glyph->metrics;
  return size;
}

void ResetFontService(FontBackendKind kind) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  if (s.started) Stop(s);
  s.kind = kind;
}

uint64_t GlyphRenderCount() {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  return s.renders;
}

void FailNextFontQueries(int count) {
  Service& s = TheService();
  std::lock_guard<std::mutex> lock(s.m);
  s.failuresLeft = s.kind == FontBackendKind::Fake ? std::max(count, 0) : 0;
}

}  // namespace plat
