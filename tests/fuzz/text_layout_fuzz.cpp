// Random markup through both layout builders and both measurers on the fake font backend: the
// first byte picks the canvas size and the margins, the rest is the text. A CreateText string
// and a LoadText message of the same bytes must build (or fail cleanly), the measurers must
// answer, every glyph must lie on the canvas rows the builder allows, every read mark and
// inline-script position must point into the message, and freeing must leave no voice
// channel behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/locks.h"
#include "foundation/system_ini.h"
#include "graphics/sprite.h"
#include "media/media_services.h"
#include "platform/fonts.h"
#include "script/variables.h"
#include "text/glyph_cache.h"
#include "text/text_layout.h"
#include "text/text_markup.h"
#include "tests/fuzz/text_fuzz_support.h"
#include "text/text_services.h"
#include "text/text_settings.h"

namespace {

bool Start() {
  if (!text_fuzz::StartTextFuzzing()) return false;
  RubyRate = 0.0f;
  std::strcpy(BadStartChars, ")");
  // A VALUE text with line ends, a page break, a block and markup of its own.
  SetVariableText("$v", "V\r\n\r\n{y}<BR>.Z<VALUE NAME=$v>/* c */");
  return true;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckPositions(const TextLayout* layout, const char* begin, const char* end) {
  for (int32_t i = 0; i < TextCapacity; ++i) {
    for (const char* p : {layout->readMark[i], layout->inlineScript[i]})
      Check(!p || (p >= begin && p <= end));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size == 0) return 0;
  const uint8_t shape = data[0];
  const int32_t width = 24 + (shape & 0x7) * 40;
  const int32_t height = 40 + ((shape >> 3) & 0x3) * 60;
  const int32_t lineMargin = (shape >> 5) & 1 ? 2 : 0;
  const int32_t rowMargin = (shape >> 6) & 1 ? 8 : 0;
  const bool vertical = (shape >> 7) & 1;
  CopyTextField(gSettings.FontFace, vertical ? "@Face" : "Face");
  TextMarginRow = rowMargin;

  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(std::strlen(text.c_str()));
  const char* begin = text.c_str();
  const char* end = begin + text.size();

  int32_t w = 0, h = 0;
  const int measured = MeasureText(begin, &w, &h, shape & 1 ? width : 0, shape & 2 ? height : 0);
  Check(measured == (text.empty() || text.size() >= size_t(TextCapacity) ? 0 : 1));
  int32_t mw = 0, mh = 0;
  const int measuredMessage = MeasureMessage(begin, end, &mw, &mh, lineMargin, rowMargin, width, height);

  Sprite* canvas = CreateBlankSprite(width, height, 0, 0);
  Check(canvas != nullptr);
  TextLayout* layout = CreateTextLayout(begin, lineMargin, rowMargin, canvas);
  Check(layout != nullptr);
  Check(layout->charIndex == 0);
  for (const TextCharRecord& c : layout->chars)
    if (c.sprite) Check(c.sprite->y - c.glyphY + c.cellHeight < height - 2 * rowMargin);
  FreeTextLayout(&layout);

  int32_t outX = -1, outY = -1;
  layout = CreateMessageLayout(nullptr, begin, end, &outX, &outY, lineMargin, rowMargin, width, height,
                               canvas);
  // Both fail for an inline block without its '}' (on empty text the measurer fails alone).
  if (!text.empty()) Check((layout != nullptr) == (measuredMessage == 1));
  if (layout) {
    Check(layout->charIndex == 0);
    Check(outX >= 0 && outY >= 0);
    CheckPositions(layout, begin, end);
    FreeTextLayout(&layout);
  }
  ReleaseSprite(&canvas);
  Check(text_fuzz::gOpenChannels == 0);
  return 0;
}
