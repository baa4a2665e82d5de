// Position expressions and curve words over arbitrary text: the first byte picks the parent
// (a plain object, a Group with a canvas, or a sprite) and whether the object has a sprite;
// the rest, split at its first zero byte, gives the x and the y text. Every parse must end,
// and one that fails must leave the object as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/cpu_image.h"
#include "graphics/sprite.h"
#include "scene/curves.h"
#include "scene/position_expressions.h"
#include "scene/scene_object.h"

namespace {
struct Objects {
  SceneObject parent{};
  SceneObject object{};
  CpuImage image{};
  Sprite sprite{};
  CanvasRecord canvas{};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t shape = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\0');
  const std::string x = rest.substr(0, split);
  const std::string y = split == std::string::npos ? std::string() : rest.substr(split + 1);

  auto o = std::make_unique<Objects>();
  o->image.width = 1 + shape % 7 * 50;
  o->image.height = 1 + shape % 5 * 40;
  o->sprite.image = &o->image;
  o->canvas.rect = ClipRect{-7, 13, 320, 240};
  o->parent.x = 100 - shape;
  o->parent.y = shape * 3;
  switch (shape % 3) {
    case 0:
      break;
    case 1:
      o->parent.group = 1;
      o->parent.canvas = &o->canvas;
      break;
    case 2:
      o->parent.sprite = &o->sprite;
      break;
  }
  o->object.parent = &o->parent;
  if (shape & 0x80) {
    o->object.sprite = &o->sprite;
  } else {
    o->object.canvas = &o->canvas;
  }
  o->object.x = o->parent.group ? o->parent.x : 0;
  o->object.y = o->parent.group ? o->parent.y : 0;
  o->object.parentOrigin[0] = o->object.parentOrigin[1] = 5;
  const int32_t x0 = o->object.x;
  const int32_t y0 = o->object.y;

  // What the x text alone gives, for the case where only the y text fails.
  int32_t xAlone = x0;
  const bool xParses = ParsePositionText(x.c_str(), PositionAxis::X, &o->object,
                                         PositionReferenceRect(&o->parent), &xAlone);
  if (!ParsePosition(x.c_str(), y.c_str(), &o->object)) {
    // A failure writes no origin and no y; only a y that failed leaves the new x behind.
    if (o->object.parentOrigin[0] != 5 || o->object.parentOrigin[1] != 5) __builtin_trap();
    if (o->object.y != y0) __builtin_trap();
    const bool yRead = std::strlen(y.c_str()) < static_cast<size_t>(kPositionTextLimit);
    if (o->object.x != (xParses && yRead ? xAlone : x0)) __builtin_trap();
  } else if (o->object.x != xAlone) {
    __builtin_trap();
  }

  CurveKey(x.c_str());
  CurveTable table = nullptr;
  if (!SelectTweenCurve(x.c_str())(&table, shape % 64, static_cast<int32_t>(y.size()) - 8)) {
    __builtin_trap();
  }
  FreeCurveTable(&table);
  return 0;
}
