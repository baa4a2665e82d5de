// The message markup over arbitrary text: the text is walked as the layout walks it (a '<'
// goes to ParseTextTag, anything else moves one character and one slot on), with ruby glyphs
// and voices made on the fake font backend and a counting voice channel stand-in. Every tag
// must move the cursor forward inside the text, the slot must stay inside the layout, and
// freeing the layout must leave no channel behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/locks.h"
#include "foundation/sjis_text.h"
#include "foundation/system_ini.h"
#include "media/media_services.h"
#include "platform/fonts.h"
#include "text/glyph_cache.h"
#include "text/text_layout.h"
#include "text/text_markup.h"
#include "tests/fuzz/text_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = text_fuzz::StartTextFuzzing();
  if (!started || size == 0) return 0;
  const uint32_t create = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(std::strlen(text.c_str()));
  char* const begin = text.data();
  char* const end = begin + text.size();

  TextLayout* layout = NewTextLayout();
  if (!layout) return 0;
  CreateDefaultFont(&layout->font);
  layout->cursor = begin;
  char value[kTagValueSize];
  while (*layout->cursor) {
    char* const before = layout->cursor;
    if (*before == '<') {
      value[0] = '\0';
      uint32_t center = 0;
      uint32_t middle = 0;
      ParseTextTag(layout, value, &center, &middle, create);
      if (std::strlen(value) >= kTagValueSize) __builtin_trap();
    } else {
      layout->cursor = SjisNextChar(before);
      if (layout->charIndex < TextCapacity - 1) ++layout->charIndex;
    }
    if (layout->cursor <= before || layout->cursor > end) __builtin_trap();
    if (layout->charIndex < 0 || layout->charIndex >= TextCapacity) __builtin_trap();
  }
  for (int32_t slot = 0; slot < TextCapacity; ++slot) {
    const int32_t first = layout->rubyFirst[slot];
    if (first < -1 || first >= TextCapacity || first + layout->rubyCount[slot] > TextCapacity)
      __builtin_trap();
  }
  FreeTextLayout(&layout);
  InitGlyphCache();
  if (text_fuzz::gOpenChannels != 0) __builtin_trap();
  return 0;
}
