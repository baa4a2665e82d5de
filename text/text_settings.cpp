// The text settings and the line-breaking lists.
#include "text/text_settings.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/ini_reader.h"
#include "foundation/numbers.h"
#include "script/variables.h"

// Loads the values that govern text spacing, line breaking and ruby size once per process, then
// answers lookups from them. LoadTextSettings creates missing system variables, sets defaults and
// lets System.ini replace them; TextSettingsLoaded turns later calls into no-ops. The line-break
// checks share one Shift_JIS list walk, and RubyFontHeight scales by the loaded rate.
std::atomic<uint32_t> TextInterval{0};
std::atomic<uint32_t> TextSettingsLoaded{0};
std::atomic<int32_t> TextMarginLine{0};
std::atomic<int32_t> TextMarginRow{0};
char BadStartChars[kTextCharListSize] = {};
char BadEndChars[kTextCharListSize] = {};
std::atomic<float> RubyRate{0.0f};

namespace {

// Spelled as Shift_JIS bytes, so the section name does not depend on the encoding of the source.
const char kTextSection[] = "\x83\x65\x83\x4c\x83\x58\x83\x67";  // "テキスト"
constexpr uint32_t kDefaultTextInterval = 30;
constexpr int32_t kDefaultRowMargin = 16;
constexpr int32_t kRubyHeightWithoutRate = 10;

// Makes the variable a number of that value when it does not exist yet.
void CreateNumberIfMissing(const char* name, double value) {
  // Held over both lookup and write, so the test and the creation act as one step; an existing
  // value is kept.
  VariableTableGuard variables;
  if (!FindVariable(name)) SetVariableNumber(name, value);
}

int32_t ReadInt(const char* text, size_t size, const char* key) {
  int32_t value = 0;
  IniGetValue(text, size, kTextSection, key, &value, sizeof value, IniModeNumber);
  return value;
}

void ReadSettingsText(const char* text, size_t size) {
  TextMarginLine = ReadInt(text, size, "margin_line");
  TextMarginRow = ReadInt(text, size, "margin_row");
  // A list of 256 bytes or more is not taken: the reader leaves the list empty.
  IniGetValue(text, size, kTextSection, "bad_start", BadStartChars, sizeof BadStartChars, IniModeText);
  IniGetValue(text, size, kTextSection, "bad_end", BadEndChars, sizeof BadEndChars, IniModeText);
  // The setting is a percentage: 50 becomes 0.5. Dividing by 100.0 keeps the fraction that integer
  // division would drop.
  RubyRate = float(ReadInt(text, size, "ruby_rate") / 100.0);
}

// Walks whole characters, so a trail byte is never mistaken for a single-byte character: bytes 81
// 41 compare as 0x8141, not as 'A'. Code 0 never matches, since a zero byte ends the walk.
int InList(const char* list, uint32_t code) {
  const auto* p = reinterpret_cast<const unsigned char*>(list);
  const unsigned char* end = p + kTextCharListSize;
  while (p < end && *p) {
    uint32_t character = *p;
    if (IsSjisLeadByte(*p)) {
      // A lead byte at the end of the list has no trail: the terminator ends the walk.
      if (p + 1 >= end || p[1] == 0) return 0;
      character = uint32_t(p[0]) << 8 | p[1];
      ++p;
    }
    if (character == code) return 1;
    ++p;
  }
  return 0;
}

}  // namespace

int LoadTextSettings() {
  if (TextSettingsLoaded) return 1;
  CreateNumberIfMissing("#SYSTEM_text_auto", 0);
  CreateNumberIfMissing("#SYSTEM_text_speed", 1000);
  TextInterval = uint32_t(TruncToInt32(GetVariableNumber("$SYSTEM_text_interval", kDefaultTextInterval)));
  // These defaults last only when the file cannot be loaded or is empty; otherwise
  // ReadSettingsText overwrites both margins and the rate.
  RubyRate = 0.0f;
  TextMarginLine = 0;
  TextMarginRow = kDefaultRowMargin;
  std::memset(BadStartChars, 0, sizeof BadStartChars);
  std::memset(BadEndChars, 0, sizeof BadEndChars);
  FileObject file;
  if (OpenFile(&file, "system/System.ini") && file.load && file.load(&file) && file.buffer &&
      file.size > 0) {
    ReadSettingsText(reinterpret_cast<const char*>(file.buffer), file.size);
  }
  if (file.release) file.release(&file);
  TextSettingsLoaded = 1;
  return 1;
}

int SetTextInterval(int32_t milliseconds) {
  if (milliseconds < 0) return 0;
  TextInterval = uint32_t(milliseconds);
  SetVariableNumber("$SYSTEM_text_interval", milliseconds);
  return 1;
}

int IsBadStartChar(uint32_t code) { return InList(BadStartChars, code); }
int IsBadEndChar(uint32_t code) { return InList(BadEndChars, code); }

int32_t RubyFontHeight(int32_t fontHeight) {
  // Read once, so the zero test and the product use the same rate. At 0.5, a height of 25 gives
  // 12.
  const float rate = RubyRate;
  if (rate == 0.0f) return kRubyHeightWithoutRate;
  return int32_t(rate * float(fontHeight));
}

void ResetTextSettingsForTests() {
  TextInterval = 0;
  // Lets the next LoadTextSettings read everything again; the system variables themselves are not
  // reset here.
  TextSettingsLoaded = 0;
  TextMarginLine = 0;
  TextMarginRow = 0;
  std::memset(BadStartChars, 0, sizeof BadStartChars);
  std::memset(BadEndChars, 0, sizeof BadEndChars);
  RubyRate = 0.0f;
}
