// Font records, font selection and the glyph rasteriser.
#include "text/font_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/cpu_image.h"
#include "foundation/system_ini.h"

// Turns font settings into a selected font and renders or measures characters with whatever font
// is selected at that moment. CreateDefaultFont, ResetFontToDefault and SetFontStyle fill a
// record's request and pass it to MakeAndSelect, which stores the new font and the one it
// displaced, so that DeleteFontObject can undo the selection. The rasterising and measuring
// functions take no font handle, so the caller must select first and keep TextLock until its last
// query. CurrentFont is the state shared between records: it lets CreateDefaultFont skip making a
// font that is already selected, and it is zeroed when the selection stops matching it.
FontRecord CurrentFont;

namespace {

constexpr uint8_t kShiftJisCharSet = 128;
constexpr uint8_t kFixedPitch = 1;

// The request of a record, as the font service takes it.
plat::LogicalFont ToLogical(const FontRequest& request) {
  // Only height, weight, the three style flags and the face are passed on; a change to another
  // field of the request does not reach CreateFont from here.
  plat::LogicalFont logical;
  logical.height = request.height;
  logical.weight = request.weight;
  logical.italic = request.italic != 0;
  logical.underline = request.underline != 0;
  logical.strikeOut = request.strikeOut != 0;
  logical.face = request.faceName;
  return logical;
}

// The fixed parts of every request: no width or turn, Shift-JIS, fixed pitch.
void SetFixedRequestFields(FontRequest* request) {
  request->width = 0;
  request->escapement = 0;
  request->orientation = 0;
  request->charSet = kShiftJisCharSet;
  request->outPrecision = 0;
  request->clipPrecision = 0;
  request->quality = 0;
  request->pitchAndFamily = kFixedPitch;
}

// The default font settings into the request and the three style fields.
void FillFromDefaults(FontRecord* record) {
  FontRequest& request = record->logFont;
  // Clearing first sets italic, underline and strikeOut to 0 and leaves no bytes of an older face
  // name behind the new one. SameAsCurrent relies on both.
  request = FontRequest{};
  request.height = gSettings.FontSize;
  request.weight = gSettings.FontWeight;
  SetFixedRequestFields(&request);
  // The setting holds up to 255 bytes; the face field keeps 31 and a terminator.
  CopyTextField(request.faceName, gSettings.FontFace);
  record->effectFlags = gSettings.FontOutlineMask;
  record->color = gSettings.FontInnerColor;
  record->outlineColor = gSettings.FontOutlineColor;
}

// Makes the record's font and selects it. False (with both handles cleared) when either fails.
bool MakeAndSelect(FontRecord* record) {
  // Both handles are overwritten without being freed, so a record that still owns a font must go
  // through DeleteFontObject before this call.
  record->font = plat::CreateFont(ToLogical(record->logFont));
  if (record->font != plat::kNoFont) {
    record->previousFont = plat::SelectFont(record->font);
    if (record->previousFont != plat::kNoFont) return true;
    // The font was made but could not be selected, and no record will hold its handle, so it is
    // deleted here.
    plat::DeleteFont(record->font);
  }
  record->font = plat::kNoFont;
  record->previousFont = plat::kNoFont;
  return false;
}

// Italic, underline and strikeOut need no comparison: CurrentFont is filled only from default
// records, where they are 0. The face is compared over its full 32 bytes, including those after
// the terminator, which works because both names were written into cleared fields.
bool SameAsCurrent(const FontRecord& record) {
  return std::memcmp(record.logFont.faceName, CurrentFont.logFont.faceName, kFontFaceSize) == 0 &&
         record.logFont.height == CurrentFont.logFont.height &&
         record.logFont.weight == CurrentFont.logFont.weight &&
         record.effectFlags == CurrentFont.effectFlags && record.color == CurrentFont.color &&
         record.outlineColor == CurrentFont.outlineColor;
}

// A buffer of at least size bytes, zero-filled when it is allocated; null when memory runs out.
uint8_t* EnsureGlyphBuffer(FontRecord* record, uint32_t size) {
  // A reused buffer is not cleared, so bytes of an earlier glyph can remain beyond the current
  // one.
  if (record->glyphBuffer && record->glyphBufferSize >= size) return record->glyphBuffer;
  // A request for 900 bytes allocates 4160, and one for 5000 allocates 5000.
  const uint32_t want = std::max(size, kGlyphBufferSize);
  auto* buffer = static_cast<uint8_t*>(std::calloc(want, 1));
  if (!buffer) return nullptr;
  // The old buffer is freed only after the new one exists, so a failed allocation leaves the
  // record with a valid buffer and matching size. The old contents are not carried over.
  std::free(record->glyphBuffer);
  record->glyphBuffer = buffer;
  record->glyphBufferSize = want;
  return buffer;
}

// Rows a pair glyph's lower character starts below the end of the upper one, by pair and size.
int32_t PairGap(uint32_t pair, int32_t height) {
  // Heights 40 and 32 have their own columns and any other height takes the third. For example,
  // "!?" at height 32 gives 7 rows, and at height 24 it gives 4.
  const int column = height == 40 ? 0 : height == 32 ? 1 : 2;
  static const int32_t kGaps[4][3] = {{12, 12, 6}, {8, 7, 4}, {4, 3, 2}, {2, 1, 1}};
  switch (pair) {
    case PairBangBang: return kGaps[0][column];
    case PairBangQuestion: return kGaps[1][column];
    case PairQuestionBang: return kGaps[2][column];
    default: return kGaps[3][column];
  }
}

// Renders one glyph into the record's buffer and draws it at (left, top) of the target.
// False when a query keeps failing or the buffer cannot grow.
bool DrawOneGlyph(FontRecord* record, plat::GlyphMetrics* metrics, CpuImage* target, uint32_t code,
                  plat::GlyphTurn turn, int32_t left, int32_t top, uint32_t* rowsOut) {
  plat::GlyphMetrics m;
  // With no buffer the query yields the byte size and the metrics; the second query below then
  // fetches the bitmap into a buffer known to be large enough.
  const uint32_t size = QueryGlyphRetrying(code, turn, &m, nullptr, 0);
  if (size == plat::kGlyphError) return false;
  // Sized to the glyph: a large glyph is drawn whole instead of failing on a fixed buffer.
  uint8_t* buffer = EnsureGlyphBuffer(record, size);
  if (!buffer) return false;
  if (QueryGlyphRetrying(code, turn, nullptr, buffer, record->glyphBufferSize) == plat::kGlyphError)
    return false;
  const uint32_t pitch = plat::GlyphPitch(m.boxWidth);
  // The row count comes from the byte size: 440 bytes at a pitch of 20 make 22 rows. It also
  // replaces boxHeight in the metrics handed out, so callers see the rows really stored.
  const uint32_t rows = size / pitch;
  *rowsOut = rows;
  if (metrics) {
    *metrics = m;
    metrics->boxHeight = rows;
  }
  // Without a target the call still succeeds, having filled the buffer with grey levels and the
  // metrics.
  if (!target || !target->rows) return true;
  const bool bar = code == CodeHorizontalBar;
  for (uint32_t r = 0; r < rows; ++r) {
    // The sum is made in 64 bits so that a large or negative offset cannot wrap into the target's
    // range.
    const int64_t y = int64_t(top) + r;
    if (y < 0 || y >= target->height) continue;
    auto* row = reinterpret_cast<uint32_t*>(ImageRow(target, int32_t(y)));
    uint8_t* levels = buffer + size_t(r) * pitch;
    int inked = 0;
    for (uint32_t c = 0; c < m.boxWidth; ++c) {
      const uint8_t grey = levels[c];
      if (grey == 0) continue;
      const uint8_t alpha = uint8_t(4 * grey - 1);
      // Grey 1 becomes alpha 3, grey 32 becomes 127 and grey 64 becomes 255. The value is written
      // back into the buffer before the column test, so a column outside the target is converted
      // too; CreateGlyphImage later copies this buffer into its cache entry.
      levels[c] = alpha;
      const uint32_t pixel = uint32_t(alpha) << 24 | (record->color & 0xFFFFFF);
      const int64_t x = int64_t(left) + c;
      if (x >= 0 && x < target->width) row[x] = pixel;
      // The bar's left end is filled solid, so that bars in a row join.
      if (bar && ++inked == 3) {
        // At the third inked column of a row, the two columns before it are overwritten with this
        // column's pixel. If that column is x = 5, columns 3 and 4 take its alpha, which removes
        // the soft edge at the left end.
        for (int64_t fill = x - 2; fill < x; ++fill)
          if (fill >= 0 && fill < target->width) row[fill] = pixel;
      }
    }
  }
  return true;
}

// The first column of a turned mark: '?' sits one column in.
int32_t PairColumn(uint32_t character) { return character == '?' ? 1 : 0; }

// The marks are turned a quarter, so the second character is drawn first, at the top, and its row
// count fixes where the first one starts. With 10 rows for the second mark of "!!" at height 40,
// the first starts at row 10 + 12 = 22. Both calls share the metrics and the glyph buffer, so
// afterwards these describe the first character only.
int RasterizePair(FontRecord* record, plat::GlyphMetrics* metrics, CpuImage* target, uint32_t code) {
  const uint32_t first = code >> 16;
  const uint32_t second = code & 0xFFFF;
  uint32_t secondRows = 0;
  uint32_t firstRows = 0;
  if (!DrawOneGlyph(record, metrics, target, second, plat::GlyphTurn::QuarterTurn,
                    PairColumn(second), 0, &secondRows))
    return 0;
  const int32_t top = int32_t(secondRows) + PairGap(code, record->logFont.height);
  return DrawOneGlyph(record, metrics, target, first, plat::GlyphTurn::QuarterTurn, PairColumn(first),
                      top, &firstRows)
             ? 1
             : 0;
}

}  // namespace

uint32_t QueryGlyphRetrying(uint32_t code, plat::GlyphTurn turn, plat::GlyphMetrics* metrics,
                            uint8_t* buffer, uint32_t bufferSize) {
  uint32_t size = plat::kGlyphError;
  // The first try is not counted as a retry, so a query that keeps failing is made 1001 times.
  for (int attempt = 0; attempt <= kGlyphQueryRetries && size == plat::kGlyphError; ++attempt)
    size = plat::QueryGlyph(code, turn, metrics, buffer, bufferSize);
  return size;
}

bool FontMetricsRetrying(plat::FontMetrics* out) {
  for (int attempt = 0; attempt <= kGlyphQueryRetries; ++attempt)
    if (plat::GetFontMetrics(out)) return true;
  return false;
}

// The record is overwritten without freeing what it held, so one already in use must be released
// first.
int CreateDefaultFont(FontRecord* record) {
  if (!record) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  *record = FontRecord{};
  FillFromDefaults(record);
  // On a match both handles stay empty, so releasing this record later deletes no font.
  if (!SameAsCurrent(*record) && !MakeAndSelect(record)) return 0;
  if (!EnsureGlyphBuffer(record, kGlyphBufferSize)) {
    // The font stays selected, as after a release; only the record lets go of it.
    if (record->font != plat::kNoFont) plat::DeleteFont(record->font);
    record->font = plat::kNoFont;
    record->previousFont = plat::kNoFont;
    CurrentFont = FontRecord{};
    return 0;
  }
  // Copied before valid is set, which keeps valid at 0 in CurrentFont.
  CurrentFont = *record;
  // Clearing the pointer leaves the record as the buffer's only owner.
  CurrentFont.glyphBuffer = nullptr;  // the copy is only compared, never drawn with
  CurrentFont.glyphBufferSize = 0;
  record->valid = 1;
  return 1;
}

int ResetFontToDefault(FontRecord* record) {
  if (!record) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  // This must come before MakeAndSelect, which overwrites the handles needed to restore the
  // earlier font. Taking TextLock again inside is fine because it is recursive.
  DeleteFontObject(record);
  FillFromDefaults(record);
  if (!MakeAndSelect(record)) return 0;
  // DeleteFontObject zeroes CurrentFont only when the record had a font to put back. A record that
  // shared the selected font had none, so it is zeroed here as well.
  CurrentFont = FontRecord{};
  return 1;
}

int SetFontStyle(FontRecord* record, const char* face, int32_t height, int32_t weight, int italic,
                 int underline, int strikeOut) {
  if (!record || !face || !*face) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  DeleteFontObject(record);
  FontRequest& request = record->logFont;
  request.height = height;
  request.weight = weight;
  request.italic = uint8_t(italic);
  request.underline = uint8_t(underline);
  request.strikeOut = uint8_t(strikeOut);
  SetFixedRequestFields(&request);
  std::memset(request.faceName, 0, sizeof request.faceName);
  CopyTextField(request.faceName, face);
  if (!MakeAndSelect(record)) return 0;
  CurrentFont = FontRecord{};
  return 1;
}

int DeleteFontObject(FontRecord* record) {
  if (!record) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  if (record->previousFont != plat::kNoFont) {
    // The earlier font is selected first, because deleting a font that is still selected only
    // marks it.
    plat::SelectFont(record->previousFont);
    record->previousFont = plat::kNoFont;
    // Another font is selected now: CurrentFont no longer describes the selection.
    CurrentFont = FontRecord{};
  }
  if (record->font != plat::kNoFont) {
    plat::DeleteFont(record->font);
    record->font = plat::kNoFont;
  }
  return 1;
}

int ReleaseFontRecord(FontRecord* record) {
  if (!record) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  // Deleting the selected font only marks it: it stays selected until another replaces it.
  if (record->font != plat::kNoFont) plat::DeleteFont(record->font);
  // With the handles and the buffer pointer cleared, a second release finds nothing left to free.
  record->font = plat::kNoFont;
  record->previousFont = plat::kNoFont;
  std::free(record->glyphBuffer);
  record->glyphBuffer = nullptr;
  record->glyphBufferSize = 0;
  return 1;
}

uint32_t FontKey(const FontRecord* record) {
  if (!record) return 0;
  const FontRequest& f = record->logFont;
  // Height 24, weight 400, face "A" and all else 0 give 192 + 2800 + 1 + 65 = 3058, and the key is
  // (1 + 1) x 3058 = 6116.
  uint32_t sum = 8u * uint32_t(f.height) + 7u * uint32_t(f.weight) + 6u * f.italic + 5u * f.underline +
                 4u * f.strikeOut + 3u * record->effectFlags + 2u * record->color + record->outlineColor + 1u;
  uint32_t length = 0;
  while (length < sizeof f.faceName && f.faceName[length]) sum += uint8_t(f.faceName[length++]);
  return (length + 1) * sum;
}

// Needed beside FontKey because different styles can share a key: height 24 with weight 400 and
// height 31 with weight 392 both contribute 2992 to the sum.
bool SameGlyphFont(const FontRecord& a, const FontRecord& b) {
  const FontRequest& x = a.logFont;
  const FontRequest& y = b.logFont;
  return x.height == y.height && x.weight == y.weight && x.italic == y.italic &&
         x.underline == y.underline && x.strikeOut == y.strikeOut && a.effectFlags == b.effectFlags &&
         a.color == b.color && a.outlineColor == b.outlineColor &&
         std::strncmp(x.faceName, y.faceName, sizeof x.faceName) == 0;
}

int RasterizeGlyph(FontRecord* record, plat::GlyphMetrics* metrics, CpuImage* target, uint32_t code) {
  if (!record) return 0;
  // Spaces succeed without any query, leaving the metrics and the glyph buffer as they were.
  if (code == CodeFullWidthSpace || code == CodeSpace) return 1;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  if (IsPairCode(code)) return RasterizePair(record, metrics, target, code);
  uint32_t rows = 0;
  return DrawOneGlyph(record, metrics, target, code, plat::GlyphTurn::Upright, 0, 0, &rows) ? 1 : 0;
}

int GetGlyphCellSize(uint32_t code, int32_t* width, int32_t* rows) {
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  plat::GlyphMetrics m;
  if (IsPairCode(code)) {
    const uint32_t size2 = QueryGlyphRetrying(code & 0xFFFF, plat::GlyphTurn::QuarterTurn, &m, nullptr, 0);
    if (size2 == plat::kGlyphError) return 0;
    // Computed before the next query, which overwrites m with the other mark's metrics.
    const uint32_t pitch2 = plat::GlyphPitch(m.boxWidth);
    const uint32_t size1 = QueryGlyphRetrying(code >> 16, plat::GlyphTurn::QuarterTurn, &m, nullptr, 0);
    if (size1 == plat::kGlyphError) return 0;
    const uint32_t pitch = std::max(pitch2, plat::GlyphPitch(m.boxWidth));
    if (width) *width = int32_t(pitch);
    if (rows) *rows = int32_t(size2 / pitch2 + size1 / pitch + 8);
    return 1;
  }
  const uint32_t size = QueryGlyphRetrying(code, plat::GlyphTurn::Upright, &m, nullptr, 0);
  if (size == plat::kGlyphError) return 0;
  plat::FontMetrics font;
  if (!FontMetricsRetrying(&font)) return 0;
  if (code == CodeFullWidthSpace || code == CodeSpace) {
    if (width) *width = m.cellIncX;
    if (rows) *rows = font.height;
  } else {
    const uint32_t pitch = plat::GlyphPitch(m.boxWidth);
    if (width) *width = int32_t(pitch);
    if (rows) *rows = int32_t(size / pitch);
  }
  return 1;
}

int MeasureGlyph(TextCharRecord* character) {
  if (!character) return 0;
  TextLockGuard textLock;
  if (!textLock.owns()) return 0;
  const uint32_t code = character->code;
  plat::GlyphMetrics m;
  plat::FontMetrics font;
  if (IsPairCode(code)) {
    const uint32_t size2 = QueryGlyphRetrying(code & 0xFFFF, plat::GlyphTurn::QuarterTurn, &m, nullptr, 0);
    if (size2 == plat::kGlyphError || !FontMetricsRetrying(&font)) return 0;
    const uint32_t pitch2 = plat::GlyphPitch(m.boxWidth);
    const uint32_t rows2 = size2 / pitch2;
    // Provisional values from the second character. They are replaced once the first character is
    // measured, but stay in the record if that query fails.
    character->pitch = pitch2;
    character->rows = rows2;
    character->advance = m.cellIncX ? m.cellIncX : int32_t(pitch2);
    character->verticalAdvance = m.cellIncY;
    character->cellHeight = int32_t(rows2);
    const uint32_t size1 = QueryGlyphRetrying(code >> 16, plat::GlyphTurn::QuarterTurn, &m, nullptr, 0);
    if (size1 == plat::kGlyphError) return 0;
    const uint32_t pitch = std::max(pitch2, plat::GlyphPitch(m.boxWidth));
    character->pitch = pitch;
    character->rows = rows2 + size1 / pitch;
    character->advance = m.cellIncX ? m.cellIncX : int32_t(pitch);
    character->verticalAdvance = m.cellIncY;
    character->cellHeight += int32_t(character->rows);
    character->glyphY = code == PairBangQuestion ? 2 : code == PairQuestionQuestion ? 1 : 4;
    return 1;
  }
  const uint32_t size = QueryGlyphRetrying(code, plat::GlyphTurn::Upright, &m, nullptr, 0);
  if (size == plat::kGlyphError || !FontMetricsRetrying(&font)) return 0;
  const uint32_t pitch = plat::GlyphPitch(m.boxWidth);
  character->glyphX = m.originX;
  // Converts a height above the baseline into a distance from the row top: ascent 28 and originY
  // 20 put the image 8 rows down.
  character->glyphY = font.ascent - m.originY;
  character->pitch = pitch;
  character->rows = (code == CodeFullWidthSpace || code == CodeSpace) ? m.boxHeight : size / pitch;
  // A glyph that reports no horizontal advance moves the pen by its pitch instead, so the next
  // character does not land on top of it.
  character->advance = m.cellIncX ? m.cellIncX : int32_t(pitch);
  character->verticalAdvance = m.cellIncY;
  character->cellHeight = font.height;
  return 1;
}
