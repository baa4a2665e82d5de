/*
 * Does the per-frame work of scene objects through their callback slots: a slot's function
 * receives the object, acts on it and returns a number that tells its state. Drawing goes from
 * DrawObjectStandard to the object's draw routine or, for text, to DrawTextWindow, which lends the
 * sprite other images and geometries and then puts its own back. Callbacks also steer one another
 * by rewriting slots, as when a stopped movie empties its frame slot. A table turns callbacks into
 * ids and back.
 */
#include "scene/object_callbacks.h"

#include <algorithm>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "media/media_services.h"
#include "text/text_services.h"

namespace {

// Gives 0 for an object without a draw routine, so callers treat that case like a routine that
// drew nothing.
int Draw(SceneObject* object, Sprite* sprite) {
  if (!object->drawRoutine) return 0;
  return object->drawRoutine(sprite, object->mask, &object->transition, object->effectState);
}

// The outline offsets in drawing order: the bits of the font's outline directions that an
// offset needs, and where it moves the outline image.
struct OutlineOffset {
  // A diagonal needs both of its directions: outline bits 0x101 satisfy the rows 0x1, 0x100 and
  // 0x101, so the outline image is drawn at three offsets.
  uint32_t bits;
  int32_t dx;
  int32_t dy;
};
// The row number also selects the spare geometry in the layout, so each offset keeps its own
// projection from one draw to the next.
constexpr OutlineOffset kOutlineOffsets[8] = {
    {0x1, -2, 0},      {0x10, 2, 0},      {0x100, 0, 2},     {0x1000, 0, -2},
    {0x101, -2, 2},    {0x1001, -2, -2},  {0x110, 2, 2},     {0x1010, 2, -2},
};

// Compares exactly, without a tolerance: the spare values are copies of the main ones, so a
// difference means the main geometry has changed since the last projection.
bool SameTransform(const SpriteGeometry& spare, const SpriteGeometry& main, int32_t dx, int32_t dy) {
  if (spare.position[0] != main.position[0] + dx || spare.position[1] != main.position[1] + dy ||
      spare.position[2] != main.position[2]) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (spare.angle[i] != main.angle[i] || spare.angleExact[i] != main.angleExact[i] ||
        spare.scale[i] != main.scale[i]) {
      return false;
    }
  }
  return true;
}

// The spare geometry of one outline offset follows the main one: its shape every time, its
// transform (and so a new projection) only when the main geometry has moved or changed.
void FollowMainGeometry(SpriteGeometry* spare, const SpriteGeometry& main, const SceneObject* object,
                        const Sprite* sprite, int32_t dx, int32_t dy) {
  spare->vertexCount = main.vertexCount;
  std::copy(&main.model[0][0], &main.model[0][0] + 12, &spare->model[0][0]);
  std::copy(main.pivot, main.pivot + 3, spare->pivot);
  spare->width = main.width;
  spare->height = main.height;
  std::copy(main.texU, main.texU + 4, spare->texU);
  std::copy(main.texV, main.texV + 4, spare->texV);
  spare->clipSpans = main.clipSpans;
  // The shape fields above are not part of this comparison, so they have to be copied before the
  // early return.
  if (SameTransform(*spare, main, dx, dy)) return;
  std::copy(main.angle, main.angle + 3, spare->angle);
  std::copy(main.angleExact, main.angleExact + 3, spare->angleExact);
  std::copy(main.scale, main.scale + 3, spare->scale);
  spare->position[2] = main.position[2];
  TransformSprite(spare, object->camera, 600, sprite->x + dx, sprite->y + dy);
  // The position is what the comparison above reads, whatever the projection made of it.
  spare->position[0] = main.position[0] + dx;
  spare->position[1] = main.position[1] + dy;
}

}  // namespace

int NoOpCallback(SceneObject*) { return CallbackIdle; }

// The address matters as well as the result: SelectDrawCallback compares a process slot with this
// function to find a text that needs ProcessTextWindow again.
int FinishedCallback(SceneObject* object) {
  if (object) object->ready = 1;
  return CallbackFinished;
}

int RetiredCallback(SceneObject* object) {
  if (object) object->ready = 1;
  return CallbackRetired;
}

int EndedCallback(SceneObject* object) {
  if (object) object->ready = 1;
  return CallbackEnded;
}

int DrawObjectStandard(SceneObject* object) {
  if (!object) return 0;
  if ((gSystem.TextErased.load() && object->hideable) || !object->active) return 0;
  if (object->text) {
    DrawTextWindow(object);
    return 1;
  }
  // A draw that produced nothing shows only in the ready flag; the result stays 1.
  if (Draw(object, object->sprite) == 0) object->ready = 0;
  return 1;
}

int DrawTextWindow(SceneObject* object) {
  if (!object || !object->sprite || !object->text) return 0;
  Sprite* sprite = object->sprite;
  TextLayout* layout = object->text;
  CpuImage* textImage = sprite->image;
  SpriteGeometry* main = sprite->geometry;
  // Zero when the layout has no outline image or the sprite no geometry for the spares to follow;
  // then just the plain text is drawn, once.
  const uint32_t outline =
      layout->outlineImage && main ? layout->font.effectFlags & OutlineMask : 0;

  if (outline) {
    sprite->image = layout->outlineImage;
    for (int i = 0; i < 8; ++i) {
      const OutlineOffset& offset = kOutlineOffsets[i];
      if ((outline & offset.bits) != offset.bits) continue;
      SpriteGeometry* spare = &layout->outlineGeometry[i];
      FollowMainGeometry(spare, *main, object, sprite, offset.dx, offset.dy);
      sprite->geometry = spare;
      Draw(object, sprite);
    }
    // The own geometry has to be back before the loop's borrowed spare can serve as the position
    // of the centre image or the text.
    sprite->geometry = main;
    Draw(object, sprite);
  }
  sprite->image = textImage;
  // This draw alone decides the ready flag; the results of the outline draws and of the second
  // text draw are ignored.
  if (Draw(object, sprite) == 0) object->ready = 0;
  if (outline) Draw(object, sprite);
  return 1;
}

int ProcessTextWindow(SceneObject* object) { return object ? UpdateTextDisplay(object) : CallbackIdle; }

int BacklogDirtyTick(SceneObject*) {
  if (gBacklogStore && gBacklogStore->viewNeedsRedraw.load()) InvalidateScreenRect(0, 0, 800, 600);
  return 1;
}

int CallMaskHook(SceneObject* object) {
  if (object && object->maskHook) {
    object->maskHook(object->mask, object->parent ? object->parent->mask : nullptr);
  }
  return 1;
}

int MovieFrameTick(SceneObject* object) {
  MoviePlayer* movie = object ? object->movie : nullptr;
  // Without a player or renderer the slot is emptied, so later frames no longer come here.
  if (!movie || !movie->renderer) {
    if (object) object->frameCallback = NoOpCallback;
    return 0;
  }
  MovieRenderer* renderer = movie->renderer;
  // The target is set again on each tick, so the renderer follows the sprite when its image or
  // pixel block has been replaced.
  if (movie->sprite && movie->sprite->image) {
    renderer->targetRows = movie->sprite->image->rows;
    renderer->targetPixels = reinterpret_cast<uint32_t*>(movie->sprite->image->pixels);
  }
  UpdateMovieFrame(movie, renderer);
  // Emptying the slot does not end this tick: a last new frame is still passed on below.
  if (!movie->playing) object->frameCallback = NoOpCallback;
  if (!renderer->newFrame.load()) return 0;
  // A mask that belongs to another object is left alone.
  if (object->mask && object->mask->owner == object) object->mask->redraw = 1;
  renderer->newFrame = 0;
  MarkObjectDirty(object);
  return 1;
}

int DrawBacklogObject(SceneObject*) {
  DrawBacklogPage();
  return 0;
}

int SelectDrawCallback(SceneObject* object) {
  if (!object) return 1;
  object->drawCallback = object->maskHook ? NoOpCallback : DrawObjectStandard;
  if (object->processCallback == FinishedCallback) object->processCallback = ProcessTextWindow;
  return 1;
}

namespace {

struct CallbackIdEntry {
  uint32_t id;
  ObjectCallback callback;
};
// The animation ticks (0x3001 to 0x3006) and the cube's draw callback (0x2004) join the table
// with their callbacks; until then those ids read back as NoOpCallback.
constexpr CallbackIdEntry kCallbackIds[] = {
    {0x1001, NoOpCallback},       {0x1002, FinishedCallback},   {0x1003, RetiredCallback},
    {0x1004, EndedCallback},      {0x2001, DrawObjectStandard}, {0x2002, ProcessTextWindow},
    {0x2003, CallMaskHook},       {0x4001, SelectDrawCallback}, {0x6001, MovieFrameTick},
};

}  // namespace

// BacklogDirtyTick and DrawBacklogObject have no row and give 0, which CallbackFromId turns into
// null; CallObjectCallback answers such a slot with -1.
uint32_t CallbackId(ObjectCallback callback) {
  if (!callback) return 0;
  for (const CallbackIdEntry& entry : kCallbackIds) {
    if (entry.callback == callback) return entry.id;
  }
  return 0;
}

ObjectCallback CallbackFromId(uint32_t id) {
  if (id == 0) return nullptr;
  for (const CallbackIdEntry& entry : kCallbackIds) {
    if (entry.id == id) return entry.callback;
  }
  return NoOpCallback;
}
