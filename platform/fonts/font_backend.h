// The table that a font backend fills, and what the font service core hands it. The core owns
// handles, the selection, the glyph cache, code conversion and turning; a backend only opens
// faces and renders single upright glyphs. All calls come with the core's mutex held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts.h"

namespace plat::fonts {

// A face to open, with the text already in UTF-8 and the sizes clamped.
struct FaceRequest {
  std::string face;  // UTF-8, without the leading '@'
  int32_t height = kDefaultFontHeight;
  bool bold = false;
  bool italic = false;
  bool vertical = false;  // the face was asked for with '@'
};

// One upright glyph: levels 0..64, width x rows bytes without padding (empty: no ink).
struct RenderedGlyph {
  uint32_t width = 0;
  uint32_t rows = 0;
  int32_t left = 0;     // box left from the pen
  int32_t top = 0;      // box top above the baseline
  int32_t advance = 0;  // horizontal pen movement
  std::vector<uint8_t> levels;
};

struct OpenFace;  // a backend's own face state

struct FontBackend {
  // Opens the face; fills the metrics (weight and style bytes are the core's) and the family
  // it resolved to. Null when the backend has no face to offer at all.
  OpenFace* (*open)(const FaceRequest& request, FontMetrics* metrics, std::string* family);
  void (*close)(OpenFace* face);
  // Renders the character ch upright (0xFFFD: the face's default glyph). code is the
  // Shift-JIS code it came from; verticalForm asks for the face's vertical form of ch. False
  // when the glyph cannot be rendered.
  bool (*render)(OpenFace* face, uint32_t code, char32_t ch, bool verticalForm,
                 RenderedGlyph* out);
};

void FillFreeTypeBackend(FontBackend* table);
void FillFakeBackend(FontBackend* table);

}  // namespace plat::fonts
