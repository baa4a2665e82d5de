// The font service: logical fonts made from a face name, a cell height and a style, one font
// selected at a time into the text context of the main window, and glyph queries against
// the selected font that give grey-level bitmaps and cell metrics.
//
// Faces are named in Shift-JIS, the way scripts and System.ini name them. The real backend
// matches them through fontconfig (with an alias table from the Windows Japanese face names
// to the IPA fonts) and renders with FreeType; the fake backend needs no installed font and
// draws boxes with fixed metrics, for tests of the text code. Rendered glyphs are kept in a
// bounded cache, so a repeated query renders nothing.
//
// Threads: every entry takes the service's own mutex and may be called from any thread. The
// text code still holds its TextLock around a selection and the queries that depend on it,
// because the selection is one shared state.
//
// Handles are small serial numbers, never reused. A font stays alive while its creator has
// not deleted it or while it is selected: deleting the selected font only marks it, and it
// is freed when another font replaces it. A handle that is freed is simply unknown: selecting
// it fails and nothing else changes.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

using FontHandle = uint32_t;
constexpr FontHandle kNoFont = 0;

// Longest face name kept, in Shift-JIS bytes (a longer one is cut on a character boundary).
constexpr int kMaxFaceBytes = 31;
// Cell heights above this are clamped: a script's size never reaches the rasteriser as is.
constexpr int32_t kMaxFontHeight = 512;
// Cell height used for a height of 0.
constexpr int32_t kDefaultFontHeight = 16;

// A logical font as the text code asks for it.
struct LogicalFont {
  int32_t height = kDefaultFontHeight;  // cell height in pixels (negative: its magnitude)
  int32_t weight = 400;                 // 0..900; 0 means 400; from 600 on the font is bold
  bool italic = false;
  bool underline = false;               // stored, never drawn
  bool strikeOut = false;               // stored, never drawn
  // Shift-JIS; a leading '@' asks for the vertical form of the face.
  std::string face;
};

// Metrics of the selected font. ascent + descent = height.
struct FontMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;  // height minus the em size
  int32_t externalLeading = 0;
  int32_t averageWidth = 0;
  int32_t maxWidth = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
};

// Metrics of one glyph. The box is never 0 wide or high: a glyph without ink reports 1 x 1.
struct GlyphMetrics {
  uint32_t boxWidth = 1;  // black box, pixels
  uint32_t boxHeight = 1;
  int32_t originX = 0;    // left edge of the box from the pen position
  int32_t originY = 0;    // top edge of the box above the baseline
  int16_t cellIncX = 0;   // pen movement to the next cell, screen direction (y grows down)
  int16_t cellIncY = 0;
};

// How a glyph is turned before it is measured and drawn.
enum class GlyphTurn {
  Upright,
  QuarterTurn,  // a quarter turn counter-clockwise; the cell increment becomes (0, -advance)
};

// The answer of a glyph query that failed (no font, no backend, a short buffer).
constexpr uint32_t kGlyphError = 0xFFFFFFFFu;

// Bytes per bitmap row for a box width: the width rounded up to a multiple of 4.
constexpr uint32_t GlyphPitch(uint32_t boxWidth) { return (boxWidth + 3) & ~3u; }

// Makes a font. The request is kept with the face cut to kMaxFaceBytes on a character boundary,
// the height clamped to 1..kMaxFontHeight (0 gives kDefaultFontHeight) and the weight to
// 0..900. An unknown face is substituted, never an error. kNoFont only when the backend has no
// font at all to offer.
FontHandle CreateFont(const LogicalFont& logical);
// Selects the font into the text context and returns the one it replaces (the stock font at
// first). An unknown handle returns kNoFont and changes nothing.
FontHandle SelectFont(FontHandle font);
// The selected font. Never kNoFont once the backend is up.
FontHandle SelectedFont();
// Drops the creator's hold on the font: freed now, or when it stops being selected. False
// for an unknown handle and for the stock font, which lives as long as the backend.
bool DeleteFont(FontHandle font);
// The stock font, selected until the first SelectFont: a font with no face name at 16 pixels.
FontHandle StockFont();

// The request as the font keeps it (cut and clamped). False for an unknown handle.
bool GetLogicalFont(FontHandle font, LogicalFont* out);
// The family the font's face resolved to (UTF-8), for tests and logs; empty when unknown.
std::string ResolvedFaceName(FontHandle font);

// Metrics of the selected font. False when there is none.
bool GetFontMetrics(FontMetrics* out);

// The glyph query on the selected font. A code is a byte, or lead x 256 + trail of a
// Shift-JIS character; a code that is no character draws the font's default glyph. Call it
// first without a buffer for the size, then with a buffer of at least that size.
// The answer is the bitmap size, GlyphPitch(boxWidth) x rows (0 for a glyph without ink), or
// kGlyphError when no font is selected, the glyph cannot be rendered or bufferSize is short
// of the size. The bitmap is written rows top-down, one byte per pixel, grey levels 0..64; the
// bytes past each row's box width are 0. metrics may be null.
// With a face that begins with '@', two-byte characters are drawn turned a quarter turn
// counter-clockwise in their cell (with the vertical forms of punctuation, brackets and the
// long vowel mark where the face has them); single bytes stay upright.
uint32_t QueryGlyph(uint32_t code, GlyphTurn turn, GlyphMetrics* metrics, uint8_t* buffer,
                    uint32_t bufferSize);

// The backends. The engine runs on FreeType; tests of the text code take the fake one.
enum class FontBackendKind { FreeType, Fake };

// Tests only, with no font in use: switches backend, freeing every font and the cache, so
// earlier handles become unknown.
void ResetFontService(FontBackendKind kind);

// Tests only: glyphs the backend has rendered so far (the cache's misses).
uint64_t GlyphRenderCount();
// Tests only, fake backend: the next count glyph queries and metric queries fail.
void FailNextFontQueries(int count);

// The fake backend's figures, so that tests can predict them. For a height h: ascent
// (h x 220 + 128) / 256, descent h - ascent, average width h / 2, max width h. A two-byte
// character has advance h and a box of max(1, h - 2) x max(1, h - 2); a single byte has
// advance max(1, h / 2) and a box of max(1, h / 2 - 2) x max(1, h - 2). The box sits at origin
// x 1, origin y ascent - 1. Its border pixels are level 64; inside, the pixel at (column c,
// row r) of a box w wide has level (r x w + c) % 65. Spaces (0x20 and 0x8140) have no ink; a
// code that is no character gets the border alone. Weight and italic change nothing.
constexpr int32_t FakeFontAscent(int32_t height) { return (height * 220 + 128) / 256; }

}  // namespace plat
