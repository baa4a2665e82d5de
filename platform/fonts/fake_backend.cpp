// The fake font backend: every face opens, metrics follow the height alone and glyphs are
// boxes, so text tests run the same on every machine. The figures are listed in fonts.h.
#include "platform/fonts/font_backend.h"

#include <algorithm>

namespace plat::fonts {

struct OpenFace {
  int32_t height = 0;
  int32_t ascent = 0;
};

namespace {

OpenFace* Open(const FaceRequest& request, FontMetrics* metrics, std::string* family) {
  auto* face = new OpenFace;
  face->height = request.height;
  face->ascent = FakeFontAscent(request.height);
  metrics->height = request.height;
  metrics->ascent = face->ascent;
  metrics->descent = request.height - face->ascent;
  metrics->averageWidth = request.height / 2;
  metrics->maxWidth = request.height;
  *family = "fake:" + request.face;
  return face;
}

void Close(OpenFace* face) { delete face; }

bool Render(OpenFace* face, uint32_t code, char32_t ch, bool, RenderedGlyph* out) {
  const int32_t h = face->height;
  const bool wide = code > 0xFF;
  out->advance = wide ? h : std::max(1, h / 2);
  if (code == 0x20 || code == 0x8140) return true;
  out->width = uint32_t(std::max(1, wide ? h - 2 : h / 2 - 2));
  out->rows = uint32_t(std::max(1, h - 2));
  out->left = 1;
  out->top = face->ascent - 1;
  out->levels.assign(size_t(out->width) * out->rows, 0);
  const bool hollow = ch == 0xFFFD;
  for (uint32_t r = 0; r < out->rows; ++r) {
    for (uint32_t c = 0; c < out->width; ++c) {
      const bool border = r == 0 || c == 0 || r + 1 == out->rows || c + 1 == out->width;
      const size_t i = size_t(r) * out->width + c;
      out->levels[i] = border ? 64 : hollow ? 0 : uint8_t(i % 65);
    }
  }
  return true;
}

}  // namespace

void FillFakeBackend(FontBackend* table) {
  table->open = Open;
  table->close = Close;
  table->render = Render;
}

}  // namespace plat::fonts
