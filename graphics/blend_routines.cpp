// The blend routines: the walk over a sprite's span table that all eighteen share, the plain
// per-channel loops that state each mode's arithmetic exactly, and the dispatch of the hot
// unmasked spans to their packed forms (blend_simd.cpp), which give the same bytes.
//
// Notation of the comments: s a texel, d the destination pixel, sa the texel's alpha byte, A
// the sprite's alpha, m the mask pixel, k a channel's weight 0..255, T(a, x) = floor(a x / 256).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "foundation/cpu_image.h"
#include "graphics/blend.h"
#include "graphics/blend_spans.h"
#include "graphics/texel_source.h"
#include "graphics/graphics_services.h"
#include "scene/animation_slots.h"
#include "scene/scene_components.h"

namespace {

constexpr int kDestWidth = 800;   // pixels per destination row
constexpr int kDestHeight = 600;  // rows of the destination

constexpr std::array<std::array<uint8_t, 256>, 256> MakeAlphaTable() {
  std::array<std::array<uint8_t, 256>, 256> table{};
  for (int a = 0; a < 256; ++a)
    for (int x = 0; x < 256; ++x) table[a][x] = static_cast<uint8_t>(a * x / 256);
  return table;
}

}  // namespace

uint8_t AlphaTable[256][256] = {};

namespace {
// The table is filled during static initialisation, so nothing can draw with an empty one.
[[maybe_unused]] const bool kAlphaTableFilled = [] {
  FillAlphaTable();
  return true;
}();
}  // namespace

void FillAlphaTable() {
  static constexpr auto kTable = MakeAlphaTable();
  for (int a = 0; a < 256; ++a) std::memcpy(AlphaTable[a], kTable[a].data(), 256);
}

// ---------------------------------------------------------------------------------------------
// Packed-instruction level.

namespace {

BlendSimd DetectBlendSimd() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return BlendSimd::Avx512;
  if (__builtin_cpu_supports("avx2")) return BlendSimd::Avx2;
  if (__builtin_cpu_supports("sse2")) return BlendSimd::Sse2;
#endif
  return BlendSimd::Scalar;
}

BlendSimd& SimdLevel() {
  static BlendSimd level = DetectBlendSimd();
  return level;
}

}  // namespace

BlendSimd BestBlendSimd() {
  static const BlendSimd best = DetectBlendSimd();
  return best;
}
BlendSimd CurrentBlendSimd() { return SimdLevel(); }
BlendSimd SetBlendSimd(BlendSimd level) {
  SimdLevel() = std::min(level, BestBlendSimd());
  return SimdLevel();
}

// ---------------------------------------------------------------------------------------------
// The arithmetic of one channel (x in 0..255).

namespace {

enum class Variant : uint8_t { Opaque, Alpha };
enum class Texture : uint8_t { Alpha, Opaque, Solid };

inline int T(int a, int x) { return (a * x) >> 8; }
inline int Channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255); }
// d + floor((p - d) k / 256), floor toward minus infinity.
inline int Blend(int p, int d, int k) { return d + (((p - d) * k) >> 8); }
// B, G, R switch at d = 128; A at d = 0, where the screen term can pass 255 and wraps.
inline int Overlay(int s, int d, bool alphaChannel) {
  if (alphaChannel) return d == 0 ? 0 : (255 - (((255 - s) * (255 - d)) >> 7)) & 255;
  return d <= 127 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
}

int Weighted(BlendOp op, int s, int d, int k, bool alphaChannel) {
  switch (op) {
    case BlendOp::Normal: return Blend(s, d, k);
    case BlendOp::Add: return std::min(255, d + T(s, k));
    case BlendOp::Sub: return std::max(0, d - T(s, k));
    case BlendOp::Mul: return Blend(T(s, d), d, k);
    case BlendOp::Overlay: return Blend(Overlay(s, d, alphaChannel), d, k);
  }
  return d;
}

int FullResult(BlendOp op, int s, int d, bool alphaChannel) {
  switch (op) {
    case BlendOp::Normal: return s;
    case BlendOp::Add: return std::min(255, d + s);
    case BlendOp::Sub: return std::max(0, d - s);
    case BlendOp::Mul: return T(s, d);
    case BlendOp::Overlay: return Overlay(s, d, alphaChannel);
  }
  return d;
}

uint32_t WeightedPixel(BlendOp op, uint32_t s, uint32_t d, const int k[4]) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c)
    out |= static_cast<uint32_t>(Weighted(op, Channel(s, c), Channel(d, c), k[c], c == 3)) << (8 * c);
  return out;
}

uint32_t FullPixel(BlendOp op, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c)
    out |= static_cast<uint32_t>(FullResult(op, Channel(s, c), Channel(d, c), c == 3)) << (8 * c);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The plain span loops of the opaque and alpha routines.

struct SpanJob {
  BlendOp op;
  Variant variant;
  Texture texture;  // Solid is drawn as Opaque here; the colour fill is the caller's
  uint32_t alpha;   // A
  uint32_t* dest;
  const uint32_t* texels;
  const uint32_t* mask;  // null: no mask
  int count;
};

enum class Action { Keep, Full, Weigh };

constexpr uint32_t kColourBits = 0xFFFFFF;

// The rule of one pixel taken alone (every overlay pixel, the odd last pixel of the others).
Action SinglePixel(const SpanJob& j, uint32_t s, const uint32_t* m, int k[4]) {
  const int sa = static_cast<int>(s >> 24);
  const int a = static_cast<int>(j.alpha);
  const bool opaque = j.variant == Variant::Opaque;
  if (j.op == BlendOp::Overlay) {
    if (j.texture == Texture::Alpha) {
      const int base = opaque ? sa : T(sa, a);
      if (!m) {
        if (sa == 0) return Action::Keep;
        k[0] = k[1] = k[2] = k[3] = base;
        return Action::Weigh;
      }
      if ((*m & kColourBits) == 0) return Action::Keep;
      for (int c = 0; c < 3; ++c) k[c] = T(base, Channel(*m, c));
      k[3] = T(base, sa);
      return Action::Weigh;
    }
    if (!m) {
      if (opaque) return Action::Full;
      k[0] = k[1] = k[2] = k[3] = a;
      return Action::Weigh;
    }
    if ((*m & kColourBits) == 0) return Action::Keep;
    for (int c = 0; c < 3; ++c) k[c] = opaque ? Channel(*m, c) : T(a, Channel(*m, c));
    k[3] = 0;  // the A channel keeps d_A
    return Action::Weigh;
  }
  if (j.texture == Texture::Alpha) {
    for (int c = 0; c < 4; ++c) {
      const int w = m ? T(sa, Channel(*m, c)) : sa;
      k[c] = opaque ? w : T(w, a);
    }
    return Action::Weigh;
  }
  if (!m) {
    if (opaque) return Action::Full;
    k[0] = k[1] = k[2] = k[3] = a;
    return Action::Weigh;
  }
  for (int c = 0; c < 4; ++c) k[c] = opaque ? Channel(*m, c) : T(Channel(*m, c), a);
  return Action::Weigh;
}

// The pair rules; Weigh sends both pixels through their single-pixel rule.
Action PixelPair(const SpanJob& j, uint32_t s0, uint32_t s1, const uint32_t* m) {
  const bool bothClear = (s0 >> 24) == 0 && (s1 >> 24) == 0;
  if (!m) {
    if (j.texture != Texture::Alpha) return Action::Weigh;
    if (bothClear) return Action::Keep;
    if (j.variant == Variant::Opaque && (s0 >> 24) == 255 && (s1 >> 24) == 255) return Action::Full;
    return Action::Weigh;
  }
  const uint32_t m0 = m[0] & kColourBits, m1 = m[1] & kColourBits;
  if (m0 == 0 && m1 == 0) return Action::Keep;
  if (j.texture == Texture::Alpha) return bothClear ? Action::Keep : Action::Weigh;
  if (j.variant == Variant::Opaque && m0 == kColourBits && m1 == kColourBits) return Action::Full;
  return Action::Weigh;
}

void DrawOnePixel(const SpanJob& j, int i) {
  int k[4];
  const uint32_t s = j.texels[i];
  switch (SinglePixel(j, s, j.mask ? j.mask + i : nullptr, k)) {
    case Action::Keep: break;
    case Action::Full: j.dest[i] = FullPixel(j.op, s, j.dest[i]); break;
    case Action::Weigh: j.dest[i] = WeightedPixel(j.op, s, j.dest[i], k); break;
  }
}

void PlainSpan(const SpanJob& j, int from) {
  int i = from;
  if (j.op != BlendOp::Overlay) {
    for (; i + 1 < j.count; i += 2) {
      switch (PixelPair(j, j.texels[i], j.texels[i + 1], j.mask ? j.mask + i : nullptr)) {
        case Action::Keep: break;
        case Action::Full:
          j.dest[i] = FullPixel(j.op, j.texels[i], j.dest[i]);
          j.dest[i + 1] = FullPixel(j.op, j.texels[i + 1], j.dest[i + 1]);
          break;
        case Action::Weigh:
          DrawOnePixel(j, i);
          DrawOnePixel(j, i + 1);
          break;
      }
    }
  }
  for (; i < j.count; ++i) DrawOnePixel(j, i);
}

// An unmasked span in packed form when the level allows, the rest (and masked spans) plain.
void DrawSpan(const SpanJob& j) {
  int done = 0;
  const BlendSimd level = CurrentBlendSimd();
  if (!j.mask && level != BlendSimd::Scalar) {
    SpanWeight weight;
    bool pairFull = false;
    if (j.texture == Texture::Alpha) {
      weight = j.variant == Variant::Opaque ? SpanWeight::SourceAlpha : SpanWeight::SourceAlphaTimesSprite;
      pairFull = j.variant == Variant::Opaque && j.op != BlendOp::Overlay;
    } else {
      weight = j.variant == Variant::Opaque ? SpanWeight::Full : SpanWeight::SpriteAlpha;
    }
    if (weight == SpanWeight::Full && j.op == BlendOp::Normal) {
      std::memmove(j.dest, j.texels, static_cast<size_t>(j.count) * 4);
      return;
    }
    switch (level) {
      case BlendSimd::Avx512: done = BlendSpanAvx512(j.op, weight, pairFull, j.dest, j.texels, j.count, j.alpha); break;
      case BlendSimd::Avx2: done = BlendSpanAvx2(j.op, weight, pairFull, j.dest, j.texels, j.count, j.alpha); break;
      default: done = BlendSpanSse2(j.op, weight, pairFull, j.dest, j.texels, j.count, j.alpha); break;
    }
  }
  PlainSpan(j, done);
}

// The unmasked pair rule of the smoothing routine's opaque form on filtered alpha texels:
// both filtered alphas 0 keep the pair; otherwise each alpha is raised by 4 (up to 255); two
// raised alphas of 255 store both samples with alpha 255, else each pixel is weighed by its
// raised alpha, which also becomes the sample's alpha byte. The odd last pixel is not raised.
void SmoothPairSpan(const SpanJob& j) {
  int i = 0;
  for (; i + 1 < j.count; i += 2) {
    const uint32_t a0 = j.texels[i] >> 24, a1 = j.texels[i + 1] >> 24;
    if (a0 == 0 && a1 == 0) continue;
    const uint32_t r0 = std::min<uint32_t>(255, a0 + 4), r1 = std::min<uint32_t>(255, a1 + 4);
    const uint32_t s0 = (j.texels[i] & kColourBits) | r0 << 24, s1 = (j.texels[i + 1] & kColourBits) | r1 << 24;
    if (r0 == 255 && r1 == 255) {
      j.dest[i] = s0;
      j.dest[i + 1] = s1;
      continue;
    }
    const int k0[4] = {int(r0), int(r0), int(r0), int(r0)}, k1[4] = {int(r1), int(r1), int(r1), int(r1)};
    j.dest[i] = WeightedPixel(BlendOp::Normal, s0, j.dest[i], k0);
    j.dest[i + 1] = WeightedPixel(BlendOp::Normal, s1, j.dest[i + 1], k1);
  }
  if (i < j.count) DrawOnePixel(j, i);
}

// ---------------------------------------------------------------------------------------------
// Texels (graphics/texel_source.h keeps every read inside the image's block).

// The bilinear sample around (u, v): weights 255 - f and f per axis, each product truncated
// on its own, so a sample exactly on a texel of 255 gives 253.
uint32_t Filtered(const TexelSource& t, uint32_t u, uint32_t v) {
  const uint32_t x = (u >> 16) & 0xFFFF, y = (v >> 16) & 0xFFFF;
  const int fu = static_cast<int>((u >> 8) & 255), fv = static_cast<int>((v >> 8) & 255);
  const ptrdiff_t top = TexelIndex(t, x, y), below = TexelIndex(t, x, y + 1);
  const uint32_t p00 = t.first[top], p01 = t.first[std::min(top + 1, t.last)];
  const uint32_t p10 = t.first[below], p11 = t.first[std::min(below + 1, t.last)];
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const int upper = T(Channel(p00, c), 255 - fu) + T(Channel(p01, c), fu);
    const int lower = T(Channel(p10, c), 255 - fu) + T(Channel(p11, c), fu);
    out |= static_cast<uint32_t>(std::min(255, T(upper, 255 - fv) + T(lower, fv))) << (8 * c);
  }
  return out;
}

Texture TextureOf(const CpuImage* image) {
  if (image->flags & ImageAlphaBit) return Texture::Alpha;
  if (image->flags == 5) return Texture::Solid;
  return Texture::Opaque;
}

// One row of the walk: count pixels from column x of row y, the first taking texel (u, v).
struct RowRun {
  int y;
  int x;
  int count;
  uint32_t u, v, du, dv;
  bool oneToOne() const { return du == 0x10000 && dv == 0; }
};

inline uint32_t Advance(uint32_t value, int64_t pixels, uint32_t step) {
  return value + static_cast<uint32_t>(pixels * static_cast<int32_t>(step));
}

// Calls row(run) for every row piece of the sprite inside the rectangle, the canvas clip,
// the canvas's clip spans and the 800 x 600 destination.
template <class Row>
void WalkSpans(const Sprite* sprite, const DrawRect* rect, Row&& row) {
  const SpriteGeometry* g = sprite->geometry;
  const ClipRect* clip = sprite->clipRect;
  if (!g || !clip || !rect) return;
  const int top = std::max({rect->top, clip->top, 0});
  const int bottom = std::min({clip->top + std::max(clip->height, 0) - 1, rect->bottom, kDestHeight - 1});
  const int leftBound = std::max({rect->left, clip->leftBytes / 4, 0});
  const int rightBound = std::min({(clip->leftBytes + std::max(clip->widthBytes, 0)) / 4, rect->right, kDestWidth});
  for (int y = top; y <= bottom; ++y) {
    const SpanEdge& e = g->edges[y];
    if (e.left >= kDestWidth || e.right < 0 || g->spanWidth[y] == 0) continue;
    int lb = leftBound, rb = rightBound;
    if (g->clipSpans) {
      const SpanEdge& c = g->clipSpans[y];
      if (c.left > c.right) continue;
      lb = std::max<int>(lb, c.left);
      rb = c.right < 0 ? 0 : std::min<int>(rb, c.right);
    }
    RowRun run{y, e.left, 0, static_cast<uint32_t>(g->spanU[y]), static_cast<uint32_t>(g->spanV[y]),
               static_cast<uint32_t>(g->spanDU[y]), static_cast<uint32_t>(g->spanDV[y])};
    if (e.left < 0) {
      run.u = Advance(run.u, -e.left, run.du);
      run.v = Advance(run.v, -e.left, run.dv);
      run.x = 0;
    }
    const int end = std::min<int>(e.right, rb);
    if (run.x < lb) {
      run.u = Advance(run.u, lb - run.x, run.du);
      run.v = Advance(run.v, lb - run.x, run.dv);
      run.x = lb;
    }
    if (end <= run.x) continue;
    run.count = end - run.x;
    row(run);
  }
}

// The texels of a run, one per pixel: straight from the image in the 1:1 path when the whole
// run lies inside the block, else gathered into buffer.
const uint32_t* RunTexels(const TexelSource& t, const RowRun& r, uint32_t* buffer) {
  if (r.oneToOne()) {
    const ptrdiff_t start = TexelIndex(t, (r.u >> 16) & 0xFFFF, (r.v >> 16) & 0xFFFF);
    const ptrdiff_t unclamped =
        reinterpret_cast<const uint32_t*>(t.rows[std::min((r.v >> 16) & 0xFFFF, t.rowCount - 1)]) - t.first +
        ((r.u >> 16) & 0xFFFF);
    if (start == unclamped && start + r.count - 1 <= t.last) return t.first + start;
    for (int i = 0; i < r.count; ++i) buffer[i] = t.first[std::min<ptrdiff_t>(start + i, t.last)];
    return buffer;
  }
  uint32_t u = r.u, v = r.v;
  for (int i = 0; i < r.count; ++i, u += r.du, v += r.dv) buffer[i] = Nearest(t, u, v);
  return buffer;
}

const uint32_t* RunSamples(const TexelSource& t, const RowRun& r, uint32_t* buffer) {
  uint32_t u = r.u, v = r.v;
  for (int i = 0; i < r.count; ++i, u += r.du, v += r.dv) buffer[i] = Filtered(t, u, v);
  return buffer;
}

inline uint32_t* DestRow(const Sprite* sprite, const RowRun& r) {
  return sprite->destPixels + static_cast<ptrdiff_t>(r.y) * kDestWidth + r.x;
}
inline const uint32_t* MaskRow(const MaskComponent* mask, const RowRun& r) {
  return mask && mask->rows ? mask->rows[r.y] + r.x : nullptr;
}

// The opaque and alpha routines of every mode; smooth: the bilinear form of normal.
int DrawUnmaskedRoutine(Sprite* sprite, MaskComponent* mask, const DrawRect* rect, BlendOp op, Variant variant,
                        bool smooth) {
  TexelSource t;
  if (!sprite || !sprite->destPixels || !OpenTexels(sprite->image, &t)) return 1;
  const Texture texture = TextureOf(sprite->image);
  const uint32_t solidColour = t.first[0];
  uint32_t buffer[kDestWidth];
  WalkSpans(sprite, rect, [&](const RowRun& r) {
    SpanJob j{op, variant, texture == Texture::Solid ? Texture::Opaque : texture, sprite->alpha,
              DestRow(sprite, r), nullptr, MaskRow(mask, r), r.count};
    if (smooth && !r.oneToOne()) {
      j.texels = RunSamples(t, r, buffer);
      if (texture == Texture::Alpha && variant == Variant::Opaque && !j.mask) {
        SmoothPairSpan(j);
        return;
      }
    } else {
      if (texture == Texture::Solid && op == BlendOp::Normal && variant == Variant::Opaque && !j.mask) {
        std::fill(j.dest, j.dest + r.count, solidColour);
        return;
      }
      j.texels = RunTexels(t, r, buffer);
    }
    DrawSpan(j);
  });
  return 1;
}

// The masked routines: each pixel's level comes from the transition's rule map and the
// sprite's alpha (and the mask's B byte), and weighs all four channels alike.
int DrawMaskedRoutine(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect, BlendOp op,
                      bool smooth) {
  TexelSource t;
  if (!sprite || !sprite->destPixels || !transition || !transition->rulePixels || !transition->ruleLevels ||
      !OpenTexels(sprite->image, &t))
    return 1;
  const Texture texture = TextureOf(sprite->image);
  const uint32_t solidColour = t.first[0];
  const int a = sprite->alpha;
  uint32_t buffer[kDestWidth];
  WalkSpans(sprite, rect, [&](const RowRun& r) {
    const bool filter = smooth && !r.oneToOne();
    const uint32_t* texels = RunTexels(t, r, buffer);
    uint32_t* dest = DestRow(sprite, r);
    const uint32_t* m = MaskRow(mask, r);
    const uint8_t* rule = transition->rulePixels + static_cast<ptrdiff_t>(r.y) * transition->ruleWidth + r.x;
    uint32_t u = r.u, v = r.v;
    for (int i = 0; i < r.count; ++i, u += r.du, v += r.dv) {
      int level = T(a, transition->ruleLevels[rule[i]]);
      if (m) level = T(level, Channel(m[i], 0));
      uint32_t s = texels[i];
      int k;
      if (texture == Texture::Alpha) {
        // The smoothing form takes sa, and the test for 0, from the nearest texel.
        if ((s >> 24) == 0) continue;
        k = T(static_cast<int>(s >> 24), level);
      } else {
        if (texture == Texture::Solid) s = solidColour;
        k = T(255, level);
      }
      if (filter) s = Filtered(t, u, v);
      const int weights[4] = {k, k, k, k};
      dest[i] = WeightedPixel(op, s, dest[i], weights);
    }
  });
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The routines and their selection.

int BlitNormal(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Normal, Variant::Opaque, false);
}
int BlitNormalAlpha(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Normal, Variant::Alpha, false);
}
int BlitNormalMasked(Sprite* s, MaskComponent* m, TweenSlot* t, const DrawRect* r) {
  return DrawMaskedRoutine(s, m, t, r, BlendOp::Normal, false);
}
int BlitSmooth(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Normal, Variant::Opaque, true);
}
int BlitSmoothAlpha(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Normal, Variant::Alpha, true);
}
int BlitSmoothMasked(Sprite* s, MaskComponent* m, TweenSlot* t, const DrawRect* r) {
  return DrawMaskedRoutine(s, m, t, r, BlendOp::Normal, true);
}
int BlitAdd(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Add, Variant::Opaque, false);
}
int BlitAddAlpha(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Add, Variant::Alpha, false);
}
int BlitAddMasked(Sprite* s, MaskComponent* m, TweenSlot* t, const DrawRect* r) {
  return DrawMaskedRoutine(s, m, t, r, BlendOp::Add, false);
}
int BlitSub(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Sub, Variant::Opaque, false);
}
int BlitSubAlpha(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Sub, Variant::Alpha, false);
}
int BlitSubMasked(Sprite* s, MaskComponent* m, TweenSlot* t, const DrawRect* r) {
  return DrawMaskedRoutine(s, m, t, r, BlendOp::Sub, false);
}
int BlitOverlay(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Overlay, Variant::Opaque, false);
}
int BlitOverlayAlpha(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Overlay, Variant::Alpha, false);
}
int BlitOverlayMasked(Sprite* s, MaskComponent* m, TweenSlot* t, const DrawRect* r) {
  return DrawMaskedRoutine(s, m, t, r, BlendOp::Overlay, false);
}
int BlitMul(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Mul, Variant::Opaque, false);
}
int BlitMulAlpha(Sprite* s, MaskComponent* m, const DrawRect* r) {
  return DrawUnmaskedRoutine(s, m, r, BlendOp::Mul, Variant::Alpha, false);
}
int BlitMulMasked(Sprite* s, MaskComponent* m, TweenSlot* t, const DrawRect* r) {
  return DrawMaskedRoutine(s, m, t, r, BlendOp::Mul, false);
}

namespace {

constexpr BlendRoutineSet kNormalSet{BlitNormal, BlitNormalAlpha, BlitNormalMasked};
constexpr BlendRoutineSet kSmoothSet{BlitSmooth, BlitSmoothAlpha, BlitSmoothMasked};
constexpr BlendRoutineSet kAddSet{BlitAdd, BlitAddAlpha, BlitAddMasked};
constexpr BlendRoutineSet kSubSet{BlitSub, BlitSubAlpha, BlitSubMasked};
constexpr BlendRoutineSet kOverlaySet{BlitOverlay, BlitOverlayAlpha, BlitOverlayMasked};
constexpr BlendRoutineSet kMulSet{BlitMul, BlitMulAlpha, BlitMulMasked};

}  // namespace

int SelectBlendRoutines(Sprite* sprite, uint32_t mode) {
  if (!sprite) return 0;
  const uint32_t number = mode & 0xFFF;
  const BlendRoutineSet* set = &kNormalSet;
  uint32_t stored = BlendNormal;
  switch (number) {
    case BlendAdd: set = &kAddSet, stored = number; break;
    case BlendSub: set = &kSubSet, stored = number; break;
    case BlendOverlay: set = &kOverlaySet, stored = number; break;
    case BlendMultiply: set = &kMulSet, stored = number; break;
    default:
      // Smoothing is kept from the sprite's current mode word, not taken from the argument,
      // so "NormalRender" after "Smoothing" stays smooth.
      if (number == BlendNormal && (sprite->blendMode & BlendSmoothFlag)) {
        set = &kSmoothSet;
        stored = BlendNormal | BlendSmoothFlag;
      }
      break;
  }
  sprite->blendMode = stored;
  sprite->drawOpaque = set->drawOpaque;
  sprite->drawAlpha = set->drawAlpha;
  sprite->drawMasked = set->drawMasked;
  return 1;
}
