// The message markup: ParseTextTag and the reading of tag attributes.
#include "text/text_markup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "foundation/system_variables.h"
#include "graphics/sprite.h"
#include "media/media_services.h"
#include "script/read_history.h"
#include "script/variables.h"
#include "text/glyph_cache.h"
#include "text/text_layout.h"
#include "text/text_services.h"
#include "text/text_settings.h"

namespace {

VoiceChannelOpener gOpenVoiceChannel = CreateSoundChannel;

enum class Keyword {
  Font, Italic, Underline, StrikeOut, ClickWait, Center, Middle, Pre, Span, Wait, Interval,
  Ruby, Value, Voice,
};

struct KeywordEntry {
  const char* text;
  size_t length;  // bytes consumed with the keyword; a one-letter tag leaves its '>'
  Keyword keyword;
};

// In the order they are tested at each position of the tag.
constexpr KeywordEntry kKeywords[] = {
    {"FONT", 4, Keyword::Font},        {"I>", 1, Keyword::Italic},
    {"U>", 1, Keyword::Underline},     {"S>", 1, Keyword::StrikeOut},
    {"K>", 1, Keyword::ClickWait},     {"CENTER", 6, Keyword::Center},
    {"MIDDLE", 6, Keyword::Middle},    {"PRE", 3, Keyword::Pre},
    {"SPAN", 4, Keyword::Span},        {"WAIT", 4, Keyword::Wait},
    {"INTERVAL", 8, Keyword::Interval}, {"RUBY", 4, Keyword::Ruby},
    {"VALUE", 5, Keyword::Value},      {"VOICE", 5, Keyword::Voice},
};

// Letters of word match in either case; every other byte ('<', '/', '=', '>') exactly.
bool MatchesWord(const char* p, const char* word) {
  for (; *word; ++p, ++word) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const unsigned char w = static_cast<unsigned char>(*word);
    if (w >= 'A' && w <= 'Z') {
      if (c != w && c != (w | 0x20)) return false;
    } else if (c != w) {
      return false;
    }
  }
  return true;
}

// The tag's '>' from p on, or its terminating zero. No trail byte equals '>', so a byte scan
// by characters finds the same end.
char* FindTagEnd(char* p) {
  while (*p && *p != '>') p = SjisNextChar(p);
  return p;
}

enum class ValueKind {
  Number,  // numbers, colours, a VALUE name: ends at ',', '"' or a blank
  Name,    // may hold spaces: ends at ',' or '"'
  Ruby,    // to the end; one leading quote skipped, every quote inside dropped
};

// Reads the value of the attribute whose word ends at afterWord into out (at least as large as
// the work text). The end of the value (its terminator), or null when no '=' follows the word.
const char* ReadAttributeValue(const char* afterWord, ValueKind kind, char* out) {
  const char* p = std::strchr(afterWord, '=');
  if (!p) return nullptr;
  ++p;
  while (const int width = SjisBlankWidth(p)) p += width;
  if (*p == '"' || (kind == ValueKind::Ruby && *p == '\'')) ++p;
  size_t n = 0;
  while (*p) {
    if (kind == ValueKind::Ruby) {
      if (*p == '"' || *p == '\'') {
        ++p;
        continue;
      }
    } else if (*p == ',' || *p == '"' || (kind == ValueKind::Number && SjisBlankWidth(p))) {
      break;
    }
    for (const char* next = SjisNextChar(p); p < next;) out[n++] = *p++;
  }
  out[n] = '\0';
  return p;
}

// A number attribute: digits and signs only, read like atoi. False when it is no number.
bool ReadNumber(const char* value, int32_t* out) {
  if (!IsNumberString(value)) return false;
  *out = ParseDecimal(value);
  return true;
}

bool SlotInRange(const TextLayout* layout) {
  return layout->charIndex >= 0 && layout->charIndex < TextCapacity;
}

// The font style a tag re-makes the font from. The face is copied because SetFontStyle
// rewrites the record's own face field before it reads the face it is given.
struct FontStyle {
  char face[kFontFaceSize];
  int32_t height;
  int32_t weight;
  int italic;
  int underline;
  int strikeOut;
};

FontStyle StyleOf(const FontRecord& font) {
  FontStyle style{};
  std::memcpy(style.face, font.logFont.faceName, sizeof style.face);
  style.face[kFontFaceSize - 1] = '\0';
  style.height = font.logFont.height;
  style.weight = font.logFont.weight;
  style.italic = font.logFont.italic;
  style.underline = font.logFont.underline;
  style.strikeOut = font.logFont.strikeOut;
  return style;
}

bool MakeFont(FontRecord* font, const FontStyle& style) {
  return SetFontStyle(font, style.face, style.height, style.weight, style.italic, style.underline,
                      style.strikeOut) == 1;
}

// "FONT" attributes, each acted on where it is found. False when the tag is malformed.
bool ApplyFontAttributes(TextLayout* layout, const char* work) {
  char value[kTagWorkSize];
  FontRecord& font = layout->font;
  for (const char* p = work; *p;) {
    if (MatchesWord(p, "INCOLOR") || MatchesWord(p, "OUTCOLOR")) {
      const bool inner = MatchesWord(p, "INCOLOR");
      const char* end = ReadAttributeValue(p + (inner ? 7 : 8), ValueKind::Number, value);
      if (!end) return false;
      // An unreadable colour is no error: the colour parser's answer stands.
      ParseColor(value, inner ? &font.color : &font.outlineColor, nullptr);
      p = end;
    } else if (MatchesWord(p, "FACE")) {
      const char* end = ReadAttributeValue(p + 4, ValueKind::Name, value);
      if (!end) return false;
      FontStyle style = StyleOf(font);
      CopyTextField(style.face, value);
      if (!value[0] || !MakeFont(&font, style)) return false;
      p = end;
    } else if (MatchesWord(p, "SIZE")) {
      const char* end = ReadAttributeValue(p + 4, ValueKind::Number, value);
      FontStyle style = StyleOf(font);
      if (!end || !ReadNumber(value, &style.height) || !MakeFont(&font, style)) return false;
      p = end;
    } else {
      p = SjisNextChar(p);
    }
  }
  return true;
}

// Characters of the ruby's base text: from base up to "</RUBY>" or the end, markup included.
int32_t CountRubyBase(const char* base) {
  int32_t count = 0;
  for (const char* p = base; *p && !MatchesWord(p, "</RUBY>"); p = SjisNextChar(p)) ++count;
  return count;
}

// "RUBY" with its text: the ruby glyphs at the ruby font height, the counts of the slot. The
// font in force before the tag is made again on every way out. False when malformed.
bool ApplyRuby(TextLayout* layout, const char* work, const char* base, uint32_t create) {
  char text[kTagWorkSize];
  if (!ReadAttributeValue(work, ValueKind::Ruby, text)) return false;
  FontRecord& font = layout->font;
  const FontStyle remembered = StyleOf(font);
  FontStyle ruby = remembered;
  ruby.height = RubyFontHeight(remembered.height);
  if (!MakeFont(&font, ruby)) {
    MakeFont(&font, remembered);
    return false;
  }
  const bool slotted = SlotInRange(layout);
  const int32_t slot = layout->charIndex;
  int32_t first = 0;
  while (first < TextCapacity && layout->rubyChars[first].sprite) ++first;
  int32_t made = 0;
  if (slotted && first < TextCapacity) {
    layout->rubyFirst[slot] = first;
    for (const char* p = text; create && *p; p = SjisNextChar(p)) {
      const int32_t entry = first + made;
      // Ruby beyond the last entry is dropped.
      if (entry >= TextCapacity || layout->rubyChars[entry].sprite) break;
      TextCharRecord& glyph = layout->rubyChars[entry];
      glyph = TextCharRecord{};
      glyph.code = SjisCharCode(p);
      Sprite* sprite = CreateGlyphSprite(&font, glyph.code);
      if (!sprite || !MeasureGlyph(&glyph)) {
        // No half ruby: the glyphs of this tag go, and the slot keeps no ruby.
        if (sprite) ReleaseSprite(&sprite);
        for (int32_t i = first; i < entry; ++i) ReleaseSprite(&layout->rubyChars[i].sprite);
        layout->rubyFirst[slot] = -1;
        layout->rubyCount[slot] = 0;
        MakeFont(&font, remembered);
        return false;
      }
      glyph.sprite = sprite;
      ++made;
    }
    layout->rubyCount[slot] = made;
  }
  if (!MakeFont(&font, remembered)) return false;
  if (slotted) layout->rubyBaseCount[slot] = CountRubyBase(base);
  return true;
}

// "VALUE": for each NAME, the variable's text or its number, created when missing.
bool ApplyValue(const char* work, char* valueOut) {
  char name[kTagWorkSize];
  for (const char* p = work; *p;) {
    if (!MatchesWord(p, "NAME")) {
      p = SjisNextChar(p);
      continue;
    }
    const char* end = ReadAttributeValue(p + 4, ValueKind::Number, name);
    if (!end) return false;
    p = end;
    VariableEntry* entry = FindOrCreateVariable(name);
    valueOut[0] = '\0';
    if (!entry) continue;  // a name the store refuses shows as nothing
    VariableTableGuard tables;
    if (entry->kind == VariableText) {
      CopyTextBoundedN(valueOut, kTagValueSize, entry->text, kVariableTextSize);
    } else {
      std::snprintf(valueOut, kTagValueSize, "%d", static_cast<int>(TruncToInt32(entry->number)));
    }
  }
  return true;
}

void DestroyChannel(SoundChannel*& channel) {
  if (channel && channel->destroy) channel->destroy(&channel);
  channel = nullptr;
}

// A voice file name is opened only as a relative name inside the archives and the game
// folder, also after "file:" (which only bypasses the resource prefix).
bool IsSafeVoiceName(const char* name) { return name[0] && IsSafeScriptName(name) == 1; }

// "VOICE" attributes into a record stored at the voice slot. False when malformed; a channel
// opened for a record that cannot be stored is destroyed.
bool ApplyVoice(TextLayout* layout, const char* work) {
  TextVoiceRecord local;
  local.mode = 1;
  char value[kTagWorkSize];
  for (const char* p = work; *p;) {
    const char* end = nullptr;
    if (MatchesWord(p, "NAME")) {
      if ((end = ReadAttributeValue(p + 4, ValueKind::Name, value))) {
        // Cut at 32 bytes on a character boundary; a full field keeps no terminator.
        char cut[kVoiceNameSize + 1];
        CopyTextBounded(cut, sizeof cut, value);
        std::memcpy(local.name, cut, kVoiceNameSize);
      }
    } else if (MatchesWord(p, "CLASS")) {
      if ((end = ReadAttributeValue(p + 5, ValueKind::Name, value))) {
        std::memset(local.className, 0, sizeof local.className);
        CopyTextBounded(local.className, kVoiceClassLimit + 1, value);
      }
    } else if (MatchesWord(p, "MODE")) {
      if ((end = ReadAttributeValue(p + 4, ValueKind::Name, value)) && MatchesWord(value, "OFF") &&
          value[3] == '\0')
        local.mode = 0;
    } else if (MatchesWord(p, "SRC")) {
      if ((end = ReadAttributeValue(p + 3, ValueKind::Name, value))) {
        DestroyChannel(local.channel);  // a second SRC replaces the first
        if (IsSafeVoiceName(value)) local.channel = gOpenVoiceChannel("VOICE", value);
      }
    } else {
      p = SjisNextChar(p);
      continue;
    }
    if (!end) {
      DestroyChannel(local.channel);
      return false;
    }
    p = end;
  }
  if (!local.channel) return true;  // no file: nothing is recorded
  int32_t slot = layout->charIndex;
  if (slot >= 0) {
    while (slot < TextCapacity && layout->voices[slot]) ++slot;
  }
  TextVoiceRecord* record = nullptr;
  if (slot >= 0 && slot < TextCapacity) record = new (std::nothrow) TextVoiceRecord(local);
  if (!record) {
    DestroyChannel(local.channel);
    return true;
  }
  layout->charIndex = slot;
  layout->voices[slot] = record;
  layout->hasVoices = 1;
  return true;
}

// After a VOICE tag: one line end (CR, LF, or a pair of them) goes with the tag, so the
// message runs on with the next script line. In a message each consumed position is marked
// read; a position outside the script text (a VALUE text) is not.
void SwallowLineEnd(TextLayout* layout, uint32_t create) {
  for (int i = 0; i < 2 && (*layout->cursor == '\r' || *layout->cursor == '\n'); ++i) {
    const FileObject* file = layout->scriptFile;
    if (create && file && file->buffer) {
      const auto at = reinterpret_cast<uintptr_t>(layout->cursor);
      const auto start = reinterpret_cast<uintptr_t>(file->buffer);
      if (at >= start && at < start + file->size) MarkTextRead(file, uint32_t(at - start));
    }
    ++layout->cursor;
  }
}

}  // namespace

void SetVoiceChannelOpener(VoiceChannelOpener opener) {
  gOpenVoiceChannel = opener ? opener : CreateSoundChannel;
}

uint32_t ParseTextTag(TextLayout* layout, char* valueOut, uint32_t* centerOut, uint32_t* middleOut,
                      uint32_t create) {
  if (!layout || !layout->cursor) return 0;
  char* const tagStart = layout->cursor;
  char* p = tagStart;
  TextLockGuard textLock;
  if (!textLock.owns()) {
    // The font cannot be touched: the tag is consumed without effect.
    p = FindTagEnd(p);
    layout->cursor = *p ? p + 1 : p;
    return 0;
  }
  auto malformed = [&](char* fault) -> uint32_t {
    layout->cursor = SjisNextChar(fault);
    return 0;
  };
  bool voiceTag = false;
  while (*p) {
    if (*p == '>') {
      layout->cursor = p + 1;
      if (voiceTag) SwallowLineEnd(layout, create);
      return 1;
    }
    const KeywordEntry* found = nullptr;
    for (const KeywordEntry& k : kKeywords) {
      if (MatchesWord(p, k.text)) {
        found = &k;
        break;
      }
    }
    if (!found) {
      p = SjisNextChar(p);
      continue;
    }
    const bool closing = p > tagStart && p[-1] == '/';
    char* const afterWord = p + found->length;
    FontRecord& font = layout->font;
    switch (found->keyword) {
      case Keyword::Italic:
      case Keyword::Underline:
      case Keyword::StrikeOut: {
        FontStyle style = StyleOf(font);
        const int on = closing ? 0 : 1;
        if (found->keyword == Keyword::Italic) style.italic = on;
        if (found->keyword == Keyword::Underline) style.underline = on;
        if (found->keyword == Keyword::StrikeOut) style.strikeOut = on;
        if (!MakeFont(&font, style)) return malformed(FindTagEnd(afterWord));
        break;
      }
      case Keyword::ClickWait:
        if (SlotInRange(layout)) {
          layout->clickWait[layout->charIndex] = ClickWaitRequested;
          layout->iconKind[layout->charIndex] = WaitIconLine;
        }
        break;
      case Keyword::Center:
        if (centerOut) *centerOut = closing ? 0 : 1;
        break;
      case Keyword::Middle:
        if (middleOut) *middleOut = closing ? 0 : 1;
        break;
      case Keyword::Pre:
        layout->preMode = closing ? 0 : 1;
        break;
      default:
        break;
    }
    const Keyword keyword = found->keyword;
    const bool takesValue = keyword == Keyword::Font || keyword == Keyword::Span ||
                            keyword == Keyword::Wait || keyword == Keyword::Interval ||
                            keyword == Keyword::Ruby || keyword == Keyword::Value ||
                            keyword == Keyword::Voice;
    if (!takesValue) {
      p = afterWord;
      continue;
    }
    char* const tagEnd = FindTagEnd(afterWord);
    if (closing) {
      switch (keyword) {
        case Keyword::Font:
          if (!ResetFontToDefault(&font)) return malformed(tagEnd);
          break;
        case Keyword::Span:
          layout->spanPitch = 0;
          break;
        case Keyword::Interval:
          if (SlotInRange(layout)) layout->intervalAt[layout->charIndex] = 0;
          break;
        case Keyword::Ruby:
          break;
        default:  // WAIT, VALUE and VOICE have no closing form
          return malformed(tagEnd);
      }
      p = afterWord;
      continue;
    }
    // The text up to the '>' goes to the work buffer; the value is never scanned for keywords.
    const size_t length = size_t(tagEnd - afterWord);
    if (length == 0 || length >= kTagWorkSize) return malformed(tagEnd);
    char work[kTagWorkSize];
    std::memcpy(work, afterWord, length);
    work[length] = '\0';
    char value[kTagWorkSize];
    int32_t n = 0;
    switch (keyword) {
      case Keyword::Font:
        if (!ApplyFontAttributes(layout, work)) return malformed(tagEnd);
        break;
      case Keyword::Span:
        if (!ReadAttributeValue(work, ValueKind::Number, value) || !ReadNumber(value, &n))
          return malformed(tagEnd);
        layout->spanPitch = n >= 1 ? n : 0;
        break;
      case Keyword::Wait:
        if (!ReadAttributeValue(work, ValueKind::Number, value) || !ReadNumber(value, &n))
          return malformed(tagEnd);
        if (SlotInRange(layout)) {
          int32_t& wait = layout->extraWait[layout->charIndex];
          const int64_t sum = int64_t(wait) + n;
          wait = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
        }
        break;
      case Keyword::Interval:
        if (!ReadAttributeValue(work, ValueKind::Number, value) || !ReadNumber(value, &n))
          return malformed(tagEnd);
        if (SlotInRange(layout)) layout->intervalAt[layout->charIndex] = n;
        break;
      case Keyword::Ruby:
        if (!ApplyRuby(layout, work, *tagEnd ? tagEnd + 1 : tagEnd, create))
          return malformed(tagEnd);
        break;
      case Keyword::Value:
        if (!valueOut || !ApplyValue(work, valueOut)) return malformed(tagEnd);
        break;
      case Keyword::Voice:
        if (create && !ApplyVoice(layout, work)) return malformed(tagEnd);
        voiceTag = true;
        break;
      default:
        break;
    }
    p = tagEnd;
  }
  // An unterminated tag ends the text.
  layout->cursor = p;
  return 1;
}
