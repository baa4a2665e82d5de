// FontRecord: the font state of one text job (a text layout embeds one; the LoadFont command,
// measuring and the backlog use records of their own), the selection of its font into the
// one text context of the main window, and the glyph rasteriser and measurements that work
// on the selected font.
//
// Lock: TextLock. Every operation here takes it for its own run (it is recursive), and a
// caller that queries glyphs of a record holds it from the selection of the record's font
// (CreateDefaultFont, SetFontStyle, ResetFontToDefault) to its last query, because only one
// font is selected at a time. TextLock comes after SceneLock: nothing here takes SceneLock,
// and no caller may take SceneLock while it holds TextLock.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/locks.h"
#include "platform/fonts.h"

struct CpuImage;
struct Sprite;

// Holds TextLock for a scope. The guarded section runs only while owns() is true.
class TextLockGuard {
 public:
  TextLockGuard() : guard_(TextLock) {}
  bool owns() const { return guard_.owns(); }

 private:
  LockGuard guard_;
};

// Outline directions of a record's effectFlags.
constexpr uint32_t OutlineLeft = 0x1;
constexpr uint32_t OutlineRight = 0x10;
constexpr uint32_t OutlineDown = 0x100;
constexpr uint32_t OutlineUp = 0x1000;
constexpr uint32_t OutlineMask = 0x1111;
// An outlined glyph image has this many extra columns and rows for the outline.
constexpr int32_t OutlineMargin = 4;

// The grey-bitmap buffer a record starts with; it grows to the largest glyph it receives.
constexpr uint32_t kGlyphBufferSize = 4160;

// The character codes drawn specially.
constexpr uint32_t CodeSpace = 0x20;
constexpr uint32_t CodeFullWidthSpace = 0x8140;
constexpr uint32_t CodeHorizontalBar = 0x815C;  // "―"

// Two half-width marks stored as one code by the vertical layout: first << 16 | second.
constexpr uint32_t PairCode(uint32_t first, uint32_t second) { return first << 16 | second; }
constexpr uint32_t PairBangBang = PairCode('!', '!');
constexpr uint32_t PairBangQuestion = PairCode('!', '?');
constexpr uint32_t PairQuestionBang = PairCode('?', '!');
constexpr uint32_t PairQuestionQuestion = PairCode('?', '?');
// True for the four pair codes; any other value is one character.
constexpr bool IsPairCode(uint32_t code) {
  return code == PairBangBang || code == PairBangQuestion || code == PairQuestionBang ||
         code == PairQuestionQuestion;
}

// The logical font a record asks for (the weight words of the commands give 0..900).
constexpr int kFontFaceSize = 32;
struct FontRequest {
  int32_t height = 0;  // pixels
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;         // 128: Shift-JIS
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;  // 1: fixed pitch
  char faceName[kFontFaceSize] = {};  // at most 31 bytes and a terminator
};

struct FontRecord {
  uint32_t valid = 0;         // 1 once CreateDefaultFont has filled the record
  uint32_t effectFlags = 0;   // outline directions; 0: no outline
  uint32_t color = 0;         // text colour 0xRRGGBB
  uint32_t outlineColor = 0;  // 0xRRGGBB
  plat::FontHandle font = plat::kNoFont;          // made for this record; none: the selected one serves
  plat::FontHandle previousFont = plat::kNoFont;  // what the selection of font replaced
  plat::FontMetrics textMetrics;    // filled by a caller for its own drawing; unused here
  plat::GlyphMetrics glyphMetrics;  // likewise
  FontRequest logFont;
  uint8_t* glyphBuffer = nullptr;  // grey bitmaps, then the alpha values written from them
  uint32_t glyphBufferSize = 0;    // bytes allocated
};

// The record whose font CreateDefaultFont selected last (valid 0, no buffer); zeroed whenever
// another font is selected, so that the next CreateDefaultFont cannot match it. TextLock.
extern FontRecord CurrentFont;

// Fills the record from the default font settings; when CurrentFont asks for the same font,
// the selected one serves and no font is made. 1, or 0 (null record, failure).
int CreateDefaultFont(FontRecord* record);
// Puts the record's own font back out of the selection, makes and selects a font from the
// default settings and zeroes CurrentFont. The glyph buffer stays. 1, or 0.
int ResetFontToDefault(FontRecord* record);
// Makes and selects a font of that face and style for the record (colours and flags are the
// caller's). 0 with nothing changed for a null record or a null or empty face; 0 when the
// font cannot be made or selected.
int SetFontStyle(FontRecord* record, const char* face, int32_t height, int32_t weight, int italic,
                 int underline, int strikeOut);
// Selects the font the record's font replaced and deletes the record's font. 1 (0 for null).
int DeleteFontObject(FontRecord* record);
// Ends the record: its font stays selected (a later record with the same settings can still
// match CurrentFont) and is freed by the font service once another font replaces it; the
// buffer is freed. 1 (0 for null).
int ReleaseFontRecord(FontRecord* record);

// The key of a record's font and style for the glyph cache (wrap-around arithmetic):
// S = 8 height + 7 weight + 6 italic + 5 underline + 4 strikeOut + 3 effectFlags + 2 color +
// outlineColor + 1 + the face's byte sum; key = (face length + 1) x S. 0 for a null record.
uint32_t FontKey(const FontRecord* record);
// True when two records draw the same glyphs: every input of the key equal.
bool SameGlyphFont(const FontRecord& a, const FontRecord& b);

// Draws a character (or a pair) of the selected font in the record's colour into target's
// top-left corner: alpha (4 x grey - 1), pixels of grey 0 untouched, nothing outside the
// target. Spaces draw nothing. metrics (may be null) receives the glyph's metrics with the
// computed row count as boxHeight. 1, or 0 when a glyph query keeps failing.
int RasterizeGlyph(FontRecord* record, plat::GlyphMetrics* metrics, CpuImage* target, uint32_t code);
// The size of image a character (or a pair) needs: the row pitch (a space: its advance) and
// rows (a space: the font's height). 1, or 0 when a query keeps failing.
int GetGlyphCellSize(uint32_t code, int32_t* width, int32_t* rows);

// One character of a text layout, as measuring fills it.
struct TextCharRecord {
  uint32_t code = 0;          // lead x 256 + trail, a single byte, or a pair code
  int32_t glyphX = 0;         // x of the glyph image from the pen position
  int32_t glyphY = 0;         // y of the glyph image from the row top
  uint32_t pitch = 0;         // bytes per bitmap row
  uint32_t rows = 0;          // bitmap rows
  int32_t advance = 0;        // horizontal advance
  int32_t verticalAdvance = 0;
  int32_t cellHeight = 0;     // the character cell's height (the font's height)
  Sprite* sprite = nullptr;   // the glyph sprite, owned by the layout
};
// Fills glyphX to cellHeight from the selected font. 1, or 0 when a query keeps failing.
int MeasureGlyph(TextCharRecord* character);

// How often a glyph or metric query that fails is asked again before the operation gives up.
constexpr int kGlyphQueryRetries = 1000;
// A glyph query with the retry rule (see plat::QueryGlyph).
uint32_t QueryGlyphRetrying(uint32_t code, plat::GlyphTurn turn, plat::GlyphMetrics* metrics,
                            uint8_t* buffer, uint32_t bufferSize);
// The selected font's metrics with the retry rule.
bool FontMetricsRetrying(plat::FontMetrics* out);
