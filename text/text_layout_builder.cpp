// The layout builders and measurers: one run of the layout rules serves CreateText strings and
// LoadText messages, with glyph sprites (building) or without (measuring).
#include "text/text_layout_builder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/sjis_text.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "script/read_history.h"
#include "text/font_record.h"
#include "text/glyph_cache.h"
#include "text/text_layout.h"
#include "text/text_markup.h"
#include "text/text_services.h"
#include "text/text_settings.h"

namespace {

enum class Outcome { Going, Done, Failed };

// The state of one run; none of it is kept in the layout.
struct LayoutRun {
  TextLayout* layout = nullptr;
  bool message = false;  // a LoadText section: line ends, comments, blocks, centring
  bool measure = false;  // no sprites, no read marks, markup with create 0
  const char* end = nullptr;  // end of a message section
  int32_t lineMargin = 0;
  int32_t rowMargin = 0;     // row height after a break
  int32_t widthLimit = 0;    // MeasureText: 0 no width test
  int32_t heightLimit = 0;   // MeasureText: 0 no height stop

  int32_t penX = 0;
  int32_t rowTop = 0;
  int32_t rowHeight = 0;
  int32_t widest = 0;
  int32_t textHeight = 0;
  int32_t rowStart = 0;  // first slot of the row in progress
  bool hold = false;
  bool escape = false;
  bool lineEnd = false;
  bool join = false;
  bool keep = false;
  uint32_t center = 0;
  uint32_t middle = 0;
  uint32_t centerBeforeTag = 0;
  bool charSinceTag = true;
  char* resume = nullptr;  // just after a VALUE tag while its text is being read
  char value[kTagValueSize] = {};
  char scratch[kTagValueSize] = {};  // value of a VALUE tag inside substituted text: dropped
  Outcome outcome = Outcome::Going;

  bool MeasuringText() const { return measure && !message; }
  bool InValue() const { return resume != nullptr; }
  // True while the cursor is on text of the section (or of a VALUE text).
  bool HasText() const {
    const char* c = layout->cursor;
    if (InValue()) return true;
    if (*c == '\0') return false;
    return !message || c < end;
  }
  // Whether anything is left to lay out, looking past the end of a VALUE text.
  bool TextRemains() const {
    if (InValue() && *layout->cursor != '\0') return true;
    const char* c = InValue() ? resume : layout->cursor;
    return *c != '\0' && (!message || c < end);
  }
  // Whether the byte after the cursor still belongs to the text being read.
  bool HasNext(const char* c) const {
    if (c[1] == '\0') return false;
    return InValue() || !message || c + 1 < end;
  }
  int32_t PageTop() const { return RubyFontHeight(layout->font.logFont.height); }
  bool SlotFree() const { return layout->charIndex < TextCapacity; }
  // A script position for read marks and blocks: never one inside substituted text.
  const char* ScriptPosition(const char* at) const {
    return (measure || InValue()) ? nullptr : at;
  }
};

bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

void MarkReadAt(const LayoutRun& run, const char* at) {
  const FileObject* file = run.layout->scriptFile;
  if (run.measure || run.InValue() || !file || !file->buffer) return;
  const auto base = reinterpret_cast<uintptr_t>(file->buffer);
  const auto where = reinterpret_cast<uintptr_t>(at);
  if (where >= base && where < base + file->size) MarkTextRead(file, uint32_t(where - base));
}

// Takes one slot for a line end with its read mark; false when the layout is full.
bool TakeLineEndSlot(LayoutRun& run, const char* at) {
  TextLayout* L = run.layout;
  if (!run.SlotFree()) {
    run.outcome = Outcome::Done;
    return false;
  }
  L->readMark[L->charIndex] = run.ScriptPosition(at);
  ++L->charIndex;
  return true;
}

void CentreRow(LayoutRun& run) {
  if (run.measure) return;
  if (!run.center && !(run.centerBeforeTag && !run.charSinceTag)) return;
  TextLayout* L = run.layout;
  int32_t last = -1;
  for (int32_t slot = std::min(L->charIndex, TextCapacity) - 1; slot >= run.rowStart; --slot) {
    const Sprite* s = L->chars[slot].sprite;
    if (s && s->y == L->chars[slot].glyphY + run.rowTop) {
      last = slot;
      break;
    }
  }
  if (last < 0) return;
  const Sprite* tail = L->chars[last].sprite;
  const int32_t imageWidth = tail->image ? tail->image->width : 0;
  const int32_t shift = ((L->usableWidth - (tail->x + imageWidth)) >> 1) - run.lineMargin;
  for (int32_t slot = run.rowStart; slot <= last; ++slot) {
    Sprite* s = L->chars[slot].sprite;
    if (s && s->y == L->chars[slot].glyphY + run.rowTop) s->x += shift;
  }
}

void RowBreak(LayoutRun& run) {
  run.rowTop += run.rowHeight;
  run.penX = 0;
  run.rowHeight = run.MeasuringText() ? TextMarginRow.load() : run.rowMargin;
  run.hold = false;
  run.textHeight = std::max(run.textHeight, run.rowTop);
  run.rowStart = run.layout->charIndex;
}

// Messages: a row top at or past the height (strictly past for a line end) starts again at
// the top of the same canvas.
void WrapToTop(LayoutRun& run) {
  run.rowTop = run.PageTop();
  run.rowHeight = run.rowMargin;
}

void BreakTag(LayoutRun& run) {
  TextLayout* L = run.layout;
  L->cursor += 4;
  if (!run.message) {
    RowBreak(run);
    if (!run.measure && run.rowTop >= L->usableHeight) run.outcome = Outcome::Done;
    return;
  }
  CentreRow(run);
  RowBreak(run);
  if (!run.measure && run.SlotFree()) L->backlogNewRow[L->charIndex] = 1;
  if (run.rowTop >= L->usableHeight) WrapToTop(run);
}

void ClearCharFlags(LayoutRun& run) {
  run.lineEnd = false;
  run.join = false;
  run.keep = false;
}

// A carriage return, a line feed or the pair: one line end of a message.
void LineEnd(LayoutRun& run) {
  TextLayout* L = run.layout;
  char* at = L->cursor;
  const bool pair = at[0] == '\r' && at[1] == '\n' && run.HasNext(at);
  if (!run.lineEnd) {
    if (!run.join) {
      CentreRow(run);
      RowBreak(run);
      run.lineEnd = true;
      if (run.rowTop > L->usableHeight) WrapToTop(run);
      if (!run.measure && run.SlotFree()) L->backlogNewRow[L->charIndex] = 1;
    }
    if (!TakeLineEndSlot(run, at)) return;
    L->cursor = at + 1;
    if (pair) {
      if (!TakeLineEndSlot(run, at + 1)) return;
      L->cursor = at + 2;
    }
    return;
  }
  // An empty line: a page break.
  run.lineEnd = false;
  run.hold = false;
  CentreRow(run);
  run.penX = 0;
  WrapToTop(run);
  if (!TakeLineEndSlot(run, at)) return;
  L->cursor = at + 1;
  run.rowStart = L->charIndex;
  while (run.HasText() && IsLineEndByte(*L->cursor)) {
    MarkReadAt(run, L->cursor);
    ++L->cursor;
  }
  if (run.measure || !run.SlotFree()) return;
  L->clickWait[L->charIndex] = ClickWaitRequested;
  L->iconKind[L->charIndex] = WaitIconPage;
  if (run.TextRemains() && !run.keep) L->pageClear[L->charIndex] = 1;
}

// "<!" and "<?" of a message.
void JoinOrKeep(LayoutRun& run) {
  TextLayout* L = run.layout;
  const bool joining = L->cursor[1] == '!';
  L->cursor += 2;
  if (run.HasText() && *L->cursor == '>') ++L->cursor;
  if (!run.HasText() || !IsLineEndByte(*L->cursor)) return;
  bool first = true;
  while (run.HasText() && IsLineEndByte(*L->cursor)) {
    if (!TakeLineEndSlot(run, L->cursor)) return;
    if (first && !TakeLineEndSlot(run, L->cursor)) return;
    first = false;
    ++L->cursor;
  }
  if (joining) run.join = true;
  else if (!run.measure) run.keep = true;
}

// A "{...}" block of a message: one slot without a glyph that runs the block.
void InlineBlock(LayoutRun& run) {
  TextLayout* L = run.layout;
  char* close = FindClosingBrace(L->cursor);
  if (run.InValue()) {
    // Substituted text is a temporary buffer: a block there is skipped and never run.
    L->cursor = close ? close + 1 : L->cursor + std::strlen(L->cursor);
    return;
  }
  if (!close) {
    run.outcome = Outcome::Failed;
    return;
  }
  if (!run.SlotFree()) {
    run.outcome = Outcome::Done;
    return;
  }
  const int32_t slot = L->charIndex;
  if (!run.measure) L->inlineScript[slot] = L->cursor + 1;
  L->cursor = close + 1;
  while (run.HasText() && IsLineEndByte(*L->cursor)) {
    if (!run.measure) L->readMark[slot] = L->cursor;
    ++L->cursor;
  }
  ++L->charIndex;
}

void Comment(LayoutRun& run) {
  TextLayout* L = run.layout;
  const char* at = L->cursor;
  const char* first = run.InValue() ? run.value : L->textBase;
  const bool ownLine = at == first || IsLineEndByte(at[-1]);
  SkipComment(&L->cursor);
  if (ownLine)
    while (run.HasText() && IsLineEndByte(*L->cursor)) ++L->cursor;
  ClearCharFlags(run);
}

void Pause(LayoutRun& run, int32_t ms) {
  TextLayout* L = run.layout;
  if (run.SlotFree()) {
    int32_t& wait = L->extraWait[L->charIndex];
    wait = wait > INT32_MAX - ms ? INT32_MAX : wait + ms;
  }
  ++L->cursor;
  ClearCharFlags(run);
}

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0xA0) || b >= 0xE0; }

// Fills the slot's metrics: from the glyph cache entry when a message glyph shows the cache's
// image, else from the selected font. A failed query leaves them zero.
void SlotMetrics(LayoutRun& run, TextCharRecord& rec) {
  TextLayout* L = run.layout;
  if (run.message && rec.sprite && !rec.sprite->ownsImage) {
    const uint8_t* bitmap = nullptr;
    plat::GlyphMetrics gm;
    plat::FontMetrics tm;
    if (FindGlyphImage(&L->font, rec.code, &bitmap, &gm, &tm)) {
      rec.pitch = (gm.boxWidth + 3) & ~3u;
      rec.rows = gm.boxHeight;
      rec.glyphX = gm.originX;
      rec.glyphY = tm.ascent - gm.originY;
      rec.advance = gm.cellIncX;
      rec.verticalAdvance = gm.cellIncY;
      rec.cellHeight = tm.height;
      return;
    }
  }
  if (!MeasureGlyph(&rec)) {
    Sprite* keep = rec.sprite;
    const uint32_t code = rec.code;
    rec = TextCharRecord{};
    rec.code = code;
    rec.sprite = keep;
  }
}

void Character(LayoutRun& run) {
  TextLayout* L = run.layout;
  if (!run.SlotFree()) {
    run.outcome = Outcome::Done;
    return;
  }
  char* c = L->cursor;
  // "&." and "&," show the mark; a '\\' shows whatever follows, unless it directly follows an
  // escaped character, when it is shown itself.
  if (c[0] == '&' && (c[1] == '.' || c[1] == ',') && run.HasNext(c)) {
    ++c;
  } else if (c[0] == '\\' && !run.escape && run.HasNext(c)) {
    ++c;
    run.escape = true;
  } else {
    run.escape = false;
  }

  const int32_t slot = L->charIndex;
  TextCharRecord& rec = L->chars[slot];
  L->outlineAt[slot] = L->font.effectFlags & OutlineMask;
  L->colorAt[slot] = L->font.color;
  L->outlineColorAt[slot] = L->font.outlineColor;

  const auto b0 = static_cast<uint8_t>(c[0]);
  int32_t length = 1;
  uint32_t code = b0;
  if (L->vertical && (c[0] == '!' || c[0] == '?') && (c[1] == '!' || c[1] == '?') &&
      run.HasNext(c)) {
    code = PairCode(b0, static_cast<uint8_t>(c[1]));
    length = 2;
  } else if (IsLeadByte(b0) && run.HasNext(c)) {
    code = b0 << 8 | static_cast<uint8_t>(c[1]);
    length = 2;
  }
  rec.code = code;

  if (!run.measure) {
    rec.sprite = CreateGlyphSprite(&L->font, code);
    if (!rec.sprite) {
      run.outcome = Outcome::Failed;
      return;
    }
    FreeSpriteGeometry(rec.sprite);
  }
  SlotMetrics(run, rec);

  // Width test, with one bad-start character a row allowed to hang past the edge.
  bool overflow;
  if (run.MeasuringText()) overflow = run.widthLimit != 0 && rec.advance + run.penX >= run.widthLimit;
  else if (run.message) overflow = rec.advance + run.penX >= L->usableWidth;
  else overflow = rec.advance + run.penX + run.lineMargin >= L->usableWidth;
  if (overflow) {
    if (!run.hold && IsBadStartChar(code) && !IsBadEndChar(code)) {
      run.hold = true;
    } else {
      if (run.message) CentreRow(run);
      RowBreak(run);
      if (run.message && run.rowTop >= L->usableHeight) WrapToTop(run);
      if (run.MeasuringText() && run.heightLimit != 0 && run.rowTop >= run.heightLimit) {
        rec = TextCharRecord{};
        run.outcome = Outcome::Done;
        return;
      }
    }
  }
  if (!run.message && !run.measure && run.rowTop + rec.cellHeight >= L->usableHeight - run.rowMargin) {
    // The text ends at the bottom: this character and the rest are not shown.
    ReleaseSprite(&rec.sprite);
    rec.sprite = nullptr;
    run.outcome = Outcome::Done;
    return;
  }

  if (rec.sprite) {
    rec.sprite->x = rec.glyphX + run.penX;
    rec.sprite->y = rec.glyphY + run.rowTop;
    if (run.message && slot > 0 && code == CodeHorizontalBar &&
        L->chars[slot - 1].code == CodeHorizontalBar && L->chars[slot - 1].sprite)
      L->chars[slot - 1].sprite->x += 1;
  }
  if (L->spanPitch != 0) run.penX += L->spanPitch;
  else run.penX += rec.advance + (run.MeasuringText() ? 0 : run.lineMargin);
  run.widest = std::max(run.widest, run.penX);
  run.rowHeight = std::max(run.rowHeight, rec.cellHeight);
  run.textHeight = std::max(run.textHeight, run.rowTop + run.rowHeight);
  ++L->charIndex;
  L->cursor = c + length;
  run.charSinceTag = true;
  ClearCharFlags(run);
}

void Tag(LayoutRun& run) {
  TextLayout* L = run.layout;
  const bool pending = run.InValue();
  char* out = pending ? run.scratch : run.value;
  std::memset(out, 0, kTagValueSize);
  char* before = L->cursor;
  run.centerBeforeTag = run.center;
  run.charSinceTag = false;
  ParseTextTag(L, out, run.message ? &run.center : nullptr, run.message ? &run.middle : nullptr,
               run.measure ? 0 : 1);
  if (L->cursor <= before) L->cursor = before + 1;
  if (!pending && run.value[0] != '\0') {
    run.resume = L->cursor;
    L->cursor = run.value;
  }
}

bool IsBreakTag(const char* c) {
  return c[0] == '<' && (c[1] == 'B' || c[1] == 'b') && (c[2] == 'R' || c[2] == 'r') && c[3] == '>' &&
         (c[1] == 'B') == (c[2] == 'R');
}

bool IsPreClose(const char* c) {
  return c[0] == '<' && c[1] == '/' && (c[2] == 'P' || c[2] == 'p') && (c[3] == 'R' || c[3] == 'r') &&
         (c[4] == 'E' || c[4] == 'e');
}

void Step(LayoutRun& run) {
  TextLayout* L = run.layout;
  char* c = L->cursor;
  const bool pre = L->preMode != 0;
  if (run.message && IsLineEndByte(*c)) return LineEnd(run);
  if (*c == '<' && (!pre || IsPreClose(c))) {
    if (!pre && IsBreakTag(c)) return BreakTag(run);
    if (!pre && run.message && (c[1] == '!' || c[1] == '?') && run.HasNext(c)) return JoinOrKeep(run);
    return Tag(run);
  }
  if (run.message && *c == '{') return InlineBlock(run);
  if (!pre && *c == '.') return Pause(run, 100);
  if (!pre && *c == ',') return Pause(run, 500);
  if (run.message && !pre && c[0] == '/' && (c[1] == '/' || c[1] == '*') && run.HasNext(c))
    return Comment(run);
  Character(run);
}

// Lays the whole text out from layout->cursor; the font is made already.
Outcome Run(LayoutRun& run) {
  TextLayout* L = run.layout;
  run.rowTop = run.PageTop();
  run.rowHeight = run.MeasuringText() ? 0 : run.rowMargin;
  while (run.outcome == Outcome::Going) {
    if (run.InValue() && *L->cursor == '\0') {
      L->cursor = run.resume;
      run.resume = nullptr;
      continue;
    }
    if (!run.HasText()) break;
    Step(run);
  }
  return run.outcome == Outcome::Failed ? Outcome::Failed : Outcome::Done;
}

// Makes the default font and, for an outlined font, the outline image; false on failure.
bool PrepareFont(TextLayout* L, bool outline) {
  if (!CreateDefaultFont(&L->font)) return false;
  L->vertical = L->font.logFont.faceName[0] == '@';
  if (!outline || !(L->font.effectFlags & OutlineMask) || !L->canvas) return true;
  L->outlineImage = CreateImage(L->canvas->width, L->canvas->height, 0, 0);
  if (!L->outlineImage) return false;
  for (SpriteGeometry& g : L->outlineGeometry) InitSpriteGeometry(&g, L->canvas->width, L->canvas->height);
  return true;
}

TextLayout* Finish(LayoutRun& run, Outcome outcome, int32_t* outX, int32_t* outY) {
  TextLayout* L = run.layout;
  if (outcome == Outcome::Failed) {
    FreeTextLayout(&L);
    return nullptr;
  }
  L->charIndex = 0;
  L->stepTime = plat::NowMs();
  if (outX) *outX = run.keep ? run.penX : 0;
  if (outY) *outY = run.keep ? run.rowTop - run.PageTop() : 0;
  ReleaseFontRecord(&L->font);
  return L;
}

// Makes the font and runs the rules over the prepared layout, all under TextLock. A build
// returns its layout (null, with everything freed, on failure); measuring leaves its figures
// and outcome in the run, frees the layout and returns null.
TextLayout* Execute(TextLayout* L, LayoutRun& run, int32_t* outX = nullptr, int32_t* outY = nullptr) {
  run.layout = L;
  TextLockGuard lock;
  if (!lock.owns() || !PrepareFont(L, !run.measure)) {
    FreeTextLayout(&L);
    run.outcome = Outcome::Failed;
    return nullptr;
  }
  run.outcome = Run(run);
  if (!run.measure) return Finish(run, run.outcome, outX, outY);
  FreeTextLayout(&L);
  return nullptr;
}

}  // namespace

TextLayout* CreateTextLayout(const char* text, int32_t lineMargin, int32_t rowMargin, Sprite* target) {
  if (!target || !target->image || !text) return nullptr;
  TextLayout* L = NewTextLayout();
  if (!L) return nullptr;
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(AllocBlock((length + 63) / 64 * 64 + 64));
  LayoutRun run;
  if (!copy) {
    FreeBlock(copy);
    FreeTextLayout(&L);
    return nullptr;
  }
  std::memcpy(copy, text, length);
  L->textBase = L->cursor = copy;
  L->ownsText = 1;
  L->canvas = target->image;
  L->usableWidth = target->image->width - lineMargin;
  L->usableHeight = target->image->height - rowMargin;
  run.lineMargin = lineMargin;
  run.rowMargin = rowMargin;
  return Execute(L, run);
}

int MeasureText(const char* text, int32_t* width, int32_t* height, int32_t widthLimit,
                int32_t heightLimit) {
  if (!text || !*text || !width || !height) return 0;
  if (std::strlen(text) >= size_t(TextCapacity)) return 0;
  // The temporary layout is several hundred KB: on the heap, never on a script thread's stack.
  TextLayout* L = NewTextLayout();
  if (!L) return 0;
  L->textBase = L->cursor = const_cast<char*>(text);
  LayoutRun run;
  run.measure = true;
  run.widthLimit = widthLimit;
  run.heightLimit = heightLimit;
  Execute(L, run);
  if (run.outcome == Outcome::Failed) return 0;
  *width = run.widest + 32;
  *height = run.textHeight + 32;
  return 1;
}

TextLayout* CreateMessageLayout(FileObject* script, const char* textStart, const char* textEnd,
                                int32_t* xAdvance, int32_t* yAdvance, int32_t lineMargin,
                                int32_t rowMargin, int32_t width, int32_t height, Sprite* target) {
  if (!target || !target->image || !textStart || !textEnd) return nullptr;
  TextLayout* L = NewTextLayout();
  if (!L) return nullptr;
  L->textBase = L->cursor = const_cast<char*>(textStart);
  L->canvas = target->image;
  L->usableWidth = width;
  L->usableHeight = height;
  L->scriptFile = script;
  L->blit = BlitImage;
  LayoutRun run;
  run.message = true;
  run.end = textEnd;
  run.lineMargin = lineMargin;
  run.rowMargin = rowMargin;
  return Execute(L, run, xAdvance, yAdvance);
}

int MeasureMessage(const char* textStart, const char* textEnd, int32_t* outWidth, int32_t* outHeight,
                   int32_t lineMargin, int32_t rowMargin, int32_t width, int32_t height) {
  if (!textStart || !textEnd || !*textStart || !outWidth || !outHeight) return 0;
  TextLayout* L = NewTextLayout();
  if (!L) return 0;
  // One line end directly at the start belongs to the line that opened the section.
  const char* start = IsLineEndByte(*textStart) ? textStart + 1 : textStart;
  L->textBase = L->cursor = const_cast<char*>(start);
  L->usableWidth = width;
  L->usableHeight = height;
  LayoutRun run;
  run.message = true;
  run.measure = true;
  run.end = textEnd;
  run.lineMargin = lineMargin;
  run.rowMargin = rowMargin;
  Execute(L, run);
  if (run.outcome == Outcome::Failed) return 0;
  *outWidth = std::max(*outWidth, run.widest + 1);
  *outHeight = std::max(*outHeight, run.textHeight + 1);
  return 1;
}

void ClearTextCanvas(TextLayout* layout) {
  if (!layout || !layout->canvas || !layout->canvas->pixels) return;
  const size_t bytes = size_t(layout->canvas->width) * 4 * size_t(layout->canvas->height);
  std::memset(layout->canvas->pixels, 0, bytes);
  if (layout->outlineImage && layout->outlineImage->pixels)
    std::memset(layout->outlineImage->pixels, 0, bytes);
}
