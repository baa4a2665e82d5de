// The mask hook, the glyph blit and the affine span copy: the span walk that the first and
// the last share, the mask and stencil pair rules, and the glyph's outline passes.
#include "graphics/pixel_draw.h"

#include <algorithm>
#include <cstring>

#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "graphics/texel_source.h"
#include "scene/scene_components.h"
#include "text/font_record.h"

namespace {

constexpr int kMaskWidth = 800;
constexpr int kMaskHeight = 600;
constexpr uint32_t kMaskRowBytes = kMaskWidth * 4;

// One row of a span table, walked from column xs on: texel (u, v), then (u + du, v + dv) ...
struct SpanCursor {
  // Unsigned, so that a negative step adds as its two's complement and wraps without undefined
  // overflow.
  uint32_t u, v, du, dv;
  uint32_t next(const TexelSource& t) {
    const uint32_t s = Nearest(t, u, v);
    u += du;
    v += dv;
    return s;
  }
};

// The cursor of row y advanced from the span's left edge to column xs (>= left).
SpanCursor CursorAt(const SpriteGeometry* g, int y, int32_t xs) {
  SpanCursor c{static_cast<uint32_t>(g->spanU[y]), static_cast<uint32_t>(g->spanV[y]),
               static_cast<uint32_t>(g->spanDU[y]), static_cast<uint32_t>(g->spanDV[y])};
  // A span may start left of the buffer: with left = -10 and xs = 0 the cursor skips 10 steps. The
  // product is formed in 64 bits and cut to 32, which gives the same value as stepping that often
  // one by one.
  const int64_t skip = static_cast<int64_t>(xs) - g->edges[y].left;
  c.u += static_cast<uint32_t>(skip * static_cast<int32_t>(c.du));
  c.v += static_cast<uint32_t>(skip * static_cast<int32_t>(c.dv));
  return c;
}

// The run of row y inside columns [lo, hi): false when the row has nothing there.
bool RowRun(const SpriteGeometry* g, int y, int32_t lo, int32_t hi, int32_t* xs, int32_t* xe) {
  const SpanEdge& e = g->edges[y];
  // The right edge is exclusive. A span from -5 to 20 with lo = 4 and hi = 12 gives columns 4 to
  // 11. The outputs are to be used only when the result is true.
  if (e.left >= hi || e.right < 0 || g->spanWidth[y] == 0) return false;
  *xs = std::max<int32_t>({e.left, 0, lo});
  *xe = std::min<int32_t>(e.right, hi);
  return *xe > *xs;
}

// Both tests ignore the top byte, so a pixel counts as black or white whatever its alpha.
inline bool BlackPixel(uint32_t p) { return (p & 0xFFFFFF) == 0; }
inline bool WhitePixel(uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; }

// m' per channel: mask m + floor((s - m) m / 256); stencil floor(s m / 256).
uint32_t MaskPixel(uint32_t s, uint32_t m, bool stencil) {
  uint32_t out = 0;
  for (int c = 0; c < 32; c += 8) {
    const int sc = static_cast<int>((s >> c) & 255), mc = static_cast<int>((m >> c) & 255);
    // For s = 255 and m = 128 the mask gives 128 + 63 = 191 and the stencil 127. With m = 255 the
    // mask returns s exactly, but the stencil comes out one lower for any s above 0.
    const int r = stencil ? (sc * mc) >> 8 : mc + (((sc - mc) * mc) >> 8);
    out |= static_cast<uint32_t>(r & 255) << c;
  }
  return out;
}

void DrawMaskRow(uint32_t* row, int32_t xs, int32_t xe, SpanCursor c, const TexelSource& t, bool parent,
                 bool stencil) {
  // Without a parent the texels are stored as they are, alpha included, and stencil has no effect.
  if (!parent) {
    for (int32_t x = xs; x < xe; ++x) row[x] = c.next(t);
    return;
  }
  int32_t x = xs;
  for (; x + 1 < xe; x += 2) {
    // Both texels are fetched before the tests because fetching advances the cursor; skipping a
    // black pair without it would shift the rest of the row.
    const uint32_t s0 = c.next(t), s1 = c.next(t);
    const uint32_t m0 = row[x], m1 = row[x + 1];
    if (BlackPixel(m0) && BlackPixel(m1)) continue;
    // Only a pair that is white in both pixels takes the texels unchanged. A white pixel beside
    // another value goes through MaskPixel, where a stencil turns 255 into 254. Pairs are counted
    // from xs, not from even columns.
    if (WhitePixel(m0) && WhitePixel(m1)) {
      row[x] = s0;
      row[x + 1] = s1;
      continue;
    }
    row[x] = MaskPixel(s0, m0, stencil);
    row[x + 1] = MaskPixel(s1, m1, stencil);
  }
  // The last pixel of an odd run has no partner and takes the formula even when it is black or
  // white.
  if (x < xe) row[x] = MaskPixel(c.next(t), row[x], stencil);
}

// One glyph pass: every covered glyph pixel, moved by (dx, dy), that lands inside the first
// width x height pixels of the buffer (rows stride pixels apart) takes colour k by its
// coverage (B, G and R; A stays).
void GlyphPass(uint32_t* pixels, size_t stride, int32_t width, int32_t height, int32_t x0, int32_t y0,
               const FontRecord& record, int32_t dx, int32_t dy, uint32_t k) {
  const int32_t w = static_cast<int32_t>(record.glyphMetrics.boxWidth);
  const int32_t h = static_cast<int32_t>(record.glyphMetrics.boxHeight);
  // Coverage rows are padded to a multiple of four bytes: a box 5 wide uses 8 bytes per row.
  const int32_t pitch = (w + 3) & ~3;
  for (int32_t r = 0; r < h; ++r) {
    const int32_t y = y0 + r + dy;
    // The outline passes move the glyph by two pixels, so rows and columns can leave the buffer
    // even though the glyph itself fits.
    if (y < 0 || y >= height) continue;
    const uint8_t* coverage = record.glyphBuffer + static_cast<ptrdiff_t>(r) * pitch;
    uint32_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int32_t c = 0; c < w; ++c) {
      const int a = coverage[c];
      const int32_t x = x0 + c + dx;
      if (a == 0 || x < 0 || x >= width) continue;
      uint32_t d = row[x];
      uint32_t out = d & 0xFF000000u;
      for (int ch = 0; ch < 24; ch += 8) {
        const int kc = static_cast<int>((k >> ch) & 255), dc = static_cast<int>((d >> ch) & 255);
        // Coverage 128 of 255 over 0 gives 127, and full coverage gives 254. The shift rounds
        // down, so full coverage of 0 over 255 does reach 0.
        out |= static_cast<uint32_t>((dc + (((kc - dc) * a) >> 8)) & 255) << ch;
      }
      row[x] = out;
    }
  }
}

}  // namespace

void DrawMaskComponent(MaskComponent* component, MaskComponent* parent) {
  // The signed reading makes a value with its top bit set count as no redraw.
  if (!component || static_cast<int32_t>(component->redraw) <= 0) return;
  // No pixels are asked for and the result is ignored: the mask is drawn even without a back
  // buffer. What counts is that FrameDrawn is set, so the next PresentFrame presents.
  LockBackBufferForDraw(nullptr, nullptr, nullptr, nullptr);
  const uint32_t bytes = std::min<uint32_t>(component->bufferSize, kMaskRowBytes * kMaskHeight);
  const bool withParent = parent && parent->pixels;
  if (component->pixels) {
    if (withParent) {
      // A component may share its parent's buffer. It then already holds the parent's mask, and
      // memcpy must not be given overlapping ranges.
      if (parent->pixels != component->pixels) {
        std::memcpy(component->pixels, parent->pixels, std::min(bytes, parent->bufferSize));
      }
    } else {
      std::memset(component->pixels, 0, bytes);
    }
  }
  Sprite* sprite = component->sprite;
  TexelSource t;
  // When a part is missing or the texels cannot be opened, the buffer keeps just the parent's copy
  // or the zeros.
  if (component->pixels && sprite && sprite->geometry && sprite->clipRect && OpenTexels(sprite->image, &t)) {
    const ClipRect& clip = *sprite->clipRect;
    // The clip's horizontal values are bytes, four per pixel: leftBytes = -40 with widthBytes =
    // 400 gives columns 0 to 89.
    const int64_t firstColumn = std::max<int64_t>(clip.leftBytes, 0) / 4;
    const int64_t endColumn =
        std::min<int64_t>(static_cast<int64_t>(clip.leftBytes) + std::max(clip.widthBytes, 0), kMaskRowBytes) / 4;
    // Only whole rows that fit the buffer are drawn; a bufferSize of 10,000 allows 3.
    const int32_t rowsInBuffer = static_cast<int32_t>(bytes / kMaskRowBytes);
    const int64_t top = std::max<int32_t>(clip.top, 0);
    const int64_t end = std::min<int64_t>({static_cast<int64_t>(clip.top) + std::max(clip.height, 0), kMaskHeight,
                                           rowsInBuffer});
    const bool stencil = component->mode != 0;
    for (int64_t y = top; y < end; ++y) {
      int32_t xs = 0, xe = 0;
      if (!RowRun(sprite->geometry, static_cast<int>(y), static_cast<int32_t>(firstColumn),
                  static_cast<int32_t>(endColumn), &xs, &xe))
        continue;
      uint32_t* row = component->pixels + y * kMaskWidth;
      DrawMaskRow(row, xs, xe, CursorAt(sprite->geometry, static_cast<int>(y), xs), t, withParent, stencil);
    }
  }
  UnlockBackBuffer();
  // Cleared even when no sprite could be drawn, so the component is not tried again until redraw
  // is set anew.
  component->redraw = 0;
}

int BlitGlyph(int32_t x, const FontRecord* record, int32_t y) {
  FrameDrawn.store(1);
  uint32_t width = 0, height = 0;
  uint32_t* pixels = nullptr;
  if (!PresentFunctions.GetBackBuffer(&width, &height, &pixels)) return 1;
  const DirtyRectRecord dirty = ReadDirtyRect();
  const int32_t bufferWidth = static_cast<int32_t>(std::min<uint32_t>(width, kScreenPixelsWide));
  const int32_t bufferHeight = static_cast<int32_t>(std::min<uint32_t>(height, kScreenPixelsHigh));
  if (record && record->glyphBuffer && pixels) {
    // An empty DirtyRect, all -1, leaves these four at 0, so only a glyph whose box starts exactly
    // at (0, 0) still passes the test below.
    const uint32_t L = static_cast<uint32_t>(std::max(dirty.left, 0));
    const uint32_t T = static_cast<uint32_t>(std::max(dirty.top, 0));
    const uint32_t R = std::min<uint32_t>(static_cast<uint32_t>(dirty.right + 1), 800);
    const uint32_t B = std::min<uint32_t>(static_cast<uint32_t>(dirty.bottom + 1), 600);
    const plat::GlyphMetrics& gm = record->glyphMetrics;
    const int32_t x0 = x + gm.originX;
    const int32_t y0 = y + record->textMetrics.ascent - gm.originY;
    const uint32_t w = gm.boxWidth, h = gm.boxHeight;
    // A negative start becomes a huge unsigned number and fails the comparison with R or B, so a
    // glyph starting left of or above the screen is dropped.
    const uint32_t ux = static_cast<uint32_t>(x0), uy = static_cast<uint32_t>(y0);
    // Touching the DirtyRect is enough. The box must end before 800 and 600: one 20 wide passes at
    // x0 = 779 but not at 780.
    const bool accepted = ux <= R && uy <= B && ux + w >= L && uy + h >= T &&
                          static_cast<int64_t>(x0) + w < 800 && static_cast<int64_t>(y0) + h < 600;
    if (accepted) {
      const uint32_t f = record->effectFlags;
      const bool all = f == OutlineMask;
      struct Pass {
        int32_t dx, dy;
        bool on;
      };
      // A corner pass needs exactly its two directions or the full mask. Up with right runs three
      // passes, up, right and the corner between them; three directions run without corners.
      const Pass passes[] = {
          {0, -2, all || (f & OutlineUp) != 0},     {2, -2, all || f == (OutlineUp | OutlineRight)},
          {-2, -2, all || f == (OutlineUp | OutlineLeft)}, {2, 0, all || (f & OutlineRight) != 0},
          {-2, 0, all || (f & OutlineLeft) != 0},   {0, 2, all || (f & OutlineDown) != 0},
          {2, 2, all || f == (OutlineDown | OutlineRight)}, {-2, 2, all || f == (OutlineDown | OutlineLeft)},
      };
      if (f != 0) {
        for (const Pass& p : passes) {
          if (!p.on) continue;
          GlyphPass(pixels, width, bufferWidth, bufferHeight, x0, y0, *record, p.dx, p.dy, record->outlineColor);
        }
      }
      // Drawn last so that the glyph's own colour covers the outline passes beneath it.
      GlyphPass(pixels, width, bufferWidth, bufferHeight, x0, y0, *record, 0, 0, record->color);
    }
  }
  PresentFunctions.ReleaseBackBuffer();
  return 1;
}

void DrawAffineSpans(uint32_t rows, uint32_t* destination, uint32_t width, const Sprite* sprite) {
  TexelSource t;
  if (!destination || !sprite || !sprite->geometry || !OpenTexels(sprite->image, &t)) return;
  // Width is both the row length and the right limit; capping it keeps the signed limit from
  // turning negative.
  const int32_t limit = static_cast<int32_t>(std::min<uint32_t>(width, 0x7FFFFFFF));
  const uint32_t count = std::min<uint32_t>(rows, kSpanRows);
  for (uint32_t r = 0; r < count; ++r) {
    int32_t xs = 0, xe = 0;
    // Pixels outside a row's run keep what destination held, and the sprite's clip rectangle is
    // not consulted.
    if (!RowRun(sprite->geometry, static_cast<int>(r), 0, limit, &xs, &xe)) continue;
    uint32_t* row = destination + static_cast<size_t>(r) * width;
    SpanCursor c = CursorAt(sprite->geometry, static_cast<int>(r), xs);
    for (int32_t x = xs; x < xe; ++x) row[x] = c.next(t);
  }
}
