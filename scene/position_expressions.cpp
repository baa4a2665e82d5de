#include "scene/position_expressions.h"

#include <algorithm>
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/cpu_image.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "graphics/sprite.h"
#include "scene/scene_object.h"

namespace {

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;

int32_t Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// value percent of extent, truncated toward zero and saturated.
int32_t PercentOf(int32_t value, int32_t extent) {
  const double d = static_cast<double>(value) / 100.0 * static_cast<double>(extent);
  return TruncToInt32(std::clamp(d, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// The suffix of the rest of an "@" or "#" form that is not a number text: 'P' or '%' when one
// comes after nothing but digits and signs, else 0. Any other character ends the scan as
// having found no suffix, so "@10 " or "@ABC" leaves the position alone.
char FindSuffix(const char* rest) {
  for (const char* p = rest; *p; ++p) {
    if (*p == 'P' || *p == '%') return *p;
    if (!((*p >= '0' && *p <= '9') || *p == '+' || *p == '-')) return 0;
  }
  return 0;
}

// How a placement word computes the new value from the reference rectangle's start and
// extent on the axis, the own size s and the parent's own position.
enum class Placement { ScreenCentre, InStart, InEnd, OnStart, OnEnd, OutStart, OutEnd, Inherit };

struct PlacementWord {
  const char* word;
  Placement placement;
};

const PlacementWord kXWords[] = {
    {"CENTER", Placement::ScreenCentre}, {"INLEFT", Placement::InStart},
    {"INRIGHT", Placement::InEnd},       {"ONLEFT", Placement::OnStart},
    {"ONRIGHT", Placement::OnEnd},       {"OUTLEFT", Placement::OutStart},
    {"OUTRIGHT", Placement::OutEnd},     {"INHERIT", Placement::Inherit},
};
const PlacementWord kYWords[] = {
    {"MIDDLE", Placement::ScreenCentre}, {"INTOP", Placement::InStart},
    {"INBOTTOM", Placement::InEnd},      {"ONTOP", Placement::OnStart},
    {"ONBOTTOM", Placement::OnEnd},      {"OUTTOP", Placement::OutStart},
    {"OUTBOTTOM", Placement::OutEnd},    {"INHERIT", Placement::Inherit},
};

// The word at the start of the text, when the end of the text, a TAB or a space follows it.
const PlacementWord* FindPlacementWord(const char* text, PositionAxis axis) {
  for (const PlacementWord& word : axis == PositionAxis::X ? kXWords : kYWords) {
    const size_t length = std::strlen(word.word);
    if (std::strncmp(text, word.word, length) != 0) continue;
    const char after = text[length];
    if (after == '\0' || after == '\t' || after == ' ') return &word;
  }
  return nullptr;
}

int64_t Place(Placement placement, int64_t start, int64_t extent, int64_t own, int64_t screenHalf,
              int64_t parentPosition) {
  switch (placement) {
    case Placement::ScreenCentre: return screenHalf - (own >> 1);
    case Placement::InStart: return start;
    case Placement::InEnd: return start + extent - own;
    case Placement::OnStart: return start - (own >> 1);
    case Placement::OnEnd: return start + extent - (own >> 1);
    case Placement::OutStart: return start - own;
    case Placement::OutEnd: return start + extent;
    case Placement::Inherit: return parentPosition + (extent >> 1) - (own >> 1);
  }
  return start;
}

// The canvas record keeps its own rectangle as the window was created: x, y, width and height
// in pixels, in the four words of its rect (whatever the rectangle type calls them; the
// byte-unit clips are the canvas's other rectangles).
PositionRect CanvasOwnRect(const CanvasRecord* canvas) {
  PositionRect r;
  if (!canvas) return r;
  r.left = canvas->rect.leftBytes;
  r.top = canvas->rect.top;
  r.width = canvas->rect.widthBytes;
  r.height = canvas->rect.height;
  return r;
}

void SpriteImageSize(const Sprite* sprite, int32_t* width, int32_t* height) {
  const CpuImage* image = sprite->image;
  *width = image ? image->width : 0;
  *height = image ? image->height : 0;
}

}  // namespace

PositionRect PositionReferenceRect(const SceneObject* parent) {
  PositionRect r;
  if (!parent) return r;
  if (parent->sprite) {
    r.left = parent->x;
    r.top = parent->y;
    SpriteImageSize(parent->sprite, &r.width, &r.height);
  } else if (parent->group) {
    r = CanvasOwnRect(parent->canvas);
  } else {
    r.width = kScreenWidth;
    r.height = kScreenHeight;
  }
  return r;
}

void PositionOwnSize(const SceneObject* object, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (!object) return;
  if (object->sprite) {
    SpriteImageSize(object->sprite, width, height);
  } else {
    const PositionRect r = CanvasOwnRect(object->canvas);
    *width = r.width;
    *height = r.height;
  }
}

int ParsePositionText(const char* text, PositionAxis axis, const SceneObject* object,
                      const PositionRect& reference, int32_t* value) {
  if (!text || !object || !object->parent || !value) return 0;
  if (std::strlen(text) >= static_cast<size_t>(kPositionTextLimit)) return 0;
  char work[kPositionTextLimit] = {};
  CopyTextBounded(work, sizeof work, text);
  SjisToUpper(work);

  const bool isX = axis == PositionAxis::X;
  const int32_t extent = isX ? kScreenWidth : kScreenHeight;
  const int32_t parentPosition = isX ? object->parent->x : object->parent->y;
  int32_t ownWidth = 0, ownHeight = 0;
  PositionOwnSize(object, &ownWidth, &ownHeight);
  const int32_t own = isX ? ownWidth : ownHeight;

  if (IsNumberString(work)) {
    *value = Saturate(int64_t{*value} + ParseDecimal(work));
    return 1;
  }
  if (work[0] == '@') {
    const char* rest = work + 1;
    if (IsNumberString(rest)) {
      *value = Saturate(int64_t{parentPosition} + ParseDecimal(rest));
      return 1;
    }
    const char suffix = FindSuffix(rest);
    if (suffix == 'P') *value = Saturate(int64_t{*value} + ParseDecimal(rest));
    if (suffix == '%') *value = Saturate(int64_t{*value} + PercentOf(ParseDecimal(rest), extent));
    return 1;
  }
  if (work[0] == '#') {
    if (!object->sprite) return 0;
    const char* rest = work + 1;
    const int64_t centred = int64_t{extent / 2} - (own >> 1);
    const char suffix = FindSuffix(rest);
    if (suffix == 'P') *value = Saturate(ParseDecimal(rest) + centred);
    if (suffix == '%') *value = Saturate(PercentOf(ParseDecimal(rest), extent) + centred);
    return 1;
  }
  const PlacementWord* word = FindPlacementWord(work, axis);
  if (!word) return 0;
  const int32_t start = isX ? reference.left : reference.top;
  const int32_t size = isX ? reference.width : reference.height;
  *value = Saturate(Place(word->placement, start, size, own, extent / 2, parentPosition));
  return 1;
}

int ParsePosition(const char* xText, const char* yText, SceneObject* object) {
  if (!object || !xText || !yText || !object->parent) return 0;
  if (std::strlen(xText) >= static_cast<size_t>(kPositionTextLimit) ||
      std::strlen(yText) >= static_cast<size_t>(kPositionTextLimit)) {
    return 0;
  }
  const SceneObject* parent = object->parent;
  const PositionRect reference = PositionReferenceRect(parent);
  if (!ParsePositionText(xText, PositionAxis::X, object, reference, &object->x)) return 0;
  if (!ParsePositionText(yText, PositionAxis::Y, object, reference, &object->y)) return 0;
  object->parentOrigin[0] = parent->group ? parent->x : 0;
  object->parentOrigin[1] = parent->group ? parent->y : 0;
  return 1;
}
