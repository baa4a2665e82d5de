#include "scene/property_setters.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/color_filter.h"
#include "foundation/cpu_image.h"
#include "graphics/cube_view.h"
#include "graphics/graphics_services.h"
#include "graphics/sprite.h"
#include "graphics/sprite_transform.h"
#include "media/media_services.h"
#include "scene/object_callbacks.h"
#include "scene/object_deletion.h"
#include "scene/object_tree.h"
#include "scene/scene_frame.h"
#include "scene/scene_lock.h"
#include "script/script_context.h"
#include "text/text_services.h"

namespace {

// The frame every setter shares; record carries the parameters and callback already.
int DispatchSetter(int32_t namespaceId, const char* pattern, RequestRecord* record) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  if (!pattern || !*pattern) return 0;
  record->namespaceId = namespaceId;
  // A pattern too long for the record names no object: nothing to do, no failure.
  if (!SetRequestPattern(record, pattern)) return 1;
  DispatchRequest(NamespaceFirstChild(namespaceId), record);
  return 1;
}

int Dispatch(int32_t namespaceId, const char* pattern, RequestCallback callback) {
  RequestRecord record;
  record.callback = callback;
  return DispatchSetter(namespaceId, pattern, &record);
}

// The setters whose callback reads one number (points[0]) or one filter key.
int DispatchNumber(int32_t namespaceId, const char* pattern, int32_t value, RequestCallback callback) {
  RequestRecord record;
  record.points[0] = value;
  record.callback = callback;
  return DispatchSetter(namespaceId, pattern, &record);
}

int DispatchFilterKey(int32_t namespaceId, const char* pattern, const char* word, RequestCallback callback) {
  RequestRecord record;
  record.keywordHash = FilterWordKey(word);
  record.callback = callback;
  return DispatchSetter(namespaceId, pattern, &record);
}

SceneObject* FindInNamespace(int32_t namespaceId, const char* path) {
  if (!path || !*path) return nullptr;
  return FindObjectByPath(NamespaceFirstChild(namespaceId), path);
}

// The setters that name a second object: it is looked up under the same hold of SceneLock
// and handed to the callback in objects[0]. accept decides on it (null when none was found)
// before anything is dispatched.
int DispatchWithObject(int32_t namespaceId, const char* pattern, const char* path, bool (*accept)(const SceneObject*),
                       RequestCallback callback) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  if (!pattern || !*pattern) return 0;
  SceneObject* other = FindInNamespace(namespaceId, path);
  if (!accept(other)) return 0;
  RequestRecord record;
  record.namespaceId = namespaceId;
  if (!SetRequestPattern(&record, pattern)) return 1;
  record.objects[0] = other;
  record.callback = callback;
  DispatchRequest(NamespaceFirstChild(namespaceId), &record);
  return 1;
}

// A surface: none (back to the screen) or an object whose sprite's picture can take a whole
// screen. The sprites draw into it with rows of 800 pixels down to row 600; anything smaller
// would be written past its end.
bool AcceptSurface(const SceneObject* surface) {
  if (!surface) return true;
  const Sprite* sprite = surface->sprite;
  return sprite && sprite->image && sprite->image->width >= 800 && sprite->image->height >= 600;
}

bool AcceptScrollTarget(const SceneObject* target) { return target != nullptr; }

// A private copy of an image for an object about to change it: same size, the old pixels,
// transparent where the old image has an alpha channel. Null when it cannot be made.
CpuImage* CopyImagePixels(const CpuImage* old) {
  if (!old || !old->pixels) return nullptr;
  CpuImage* copy = CreateImage(old->width, old->height, 0, (old->flags & ImageAlphaBit) ? 0 : 255);
  if (!copy) return nullptr;
  BlitImage(copy, old, 0, 0);
  return copy;
}

void DestroyImageHeld(CpuImage*& image) {
  if (!image) return;
  if (image->destroy) image->destroy(&image);
  image = nullptr;
}

// Gives the object an image of its own before a filter writes it (holder is the sprite's or
// the object's image field; owned tells whether the holder frees what it holds). A sprite
// showing another's image, and any preloaded image, which the cache shares, are copied. 1
// when the image may be written, 0 when the copy failed (nothing changed). The copy belongs
// to the object: later filters write it in place (so a restore finds the unfiltered pixels),
// and the release of the image's first owner leaves it alone.
int MakeImagePrivate(SceneObject* object, CpuImage** holder, bool owned, bool copyBorrowed) {
  CpuImage* old = *holder;
  if (!old) return 1;
  const bool preloaded = (old->flags & ImagePreloaded) != 0;
  if (!preloaded && (old->owner == object || !copyBorrowed)) return 1;
  CpuImage* copy = CopyImagePixels(old);
  if (!copy) return 0;
  copy->owner = object;
  *holder = copy;
  if (owned) {
    // The holder kept the old image alive: anyone drawing it lets go before it goes (a
    // preloaded one only loses this holder's reference and lives on).
    if (!preloaded) DetachImageBorrowers(object, old, nullptr);
    DestroyImageHeld(old);
  }
  return 1;
}

using ImageFilter = int (*)(CpuImage* image, uint32_t key);

int FilterObject(SceneObject* object, RequestRecord* record, ImageFilter filter) {
  if (Sprite* sprite = object->sprite) {
    if (!MakeImagePrivate(object, &sprite->image, sprite->ownsImage != 0, true)) return 0;
    sprite->ownsImage = 1;
  } else if (object->image) {
    if (!MakeImagePrivate(object, &object->image, object->image->owner == object, false)) return 0;
  }
  CpuImage* image = object->sprite ? object->sprite->image : object->image;
  if (!image) return 0;
  if (filter(image, record->keywordHash)) MarkObjectDirty(object);
  return 1;
}

int ShadeFilter(CpuImage* image, uint32_t key) { return ShadeImage(image, key); }
int ToneFilter(CpuImage* image, uint32_t key) { return ApplyColorFilter(key, image); }

// The first letters of text, in either case, are word (upper case).
bool StartsWithWord(const char* text, const char* word) {
  for (; *word; ++word, ++text) {
    const char c = *text;
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    if (upper != *word) return false;
  }
  return true;
}

}  // namespace

uint32_t FilterWordKey(const char* word) {
  uint32_t key = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word ? word : ""); *p; ++p) {
    key += *p >= 0x5A ? *p - 0x20u : *p;
  }
  return key;
}

int RequestObjects(int32_t namespaceId, const char* pattern, const char* keyword) {
  RequestRecord record;
  record.keyword = keyword;
  record.callback = CallKeywordHandler;
  return DispatchSetter(namespaceId, pattern, &record);
}

int EffectObjects(int32_t namespaceId, const char* pattern, ScriptFrame* frame, int32_t first, int32_t second,
                  int32_t third, const char* effectName, const char* text) {
  RequestRecord record;
  record.effectName = effectName;
  record.words[0] = static_cast<uint32_t>(first);
  record.words[1] = static_cast<uint32_t>(second);
  record.words[2] = static_cast<uint32_t>(third);
  record.objects[0] = FindContextByNamespace(namespaceId);
  record.objects[1] = frame;
  if (frame && frame->cursor && frame->bodyStart) {
    record.words[3] = static_cast<uint32_t>(frame->cursor - frame->bodyStart);
  }
  CopyTextField(record.secondText, text);
  record.callback = AttachEffect;
  return DispatchSetter(namespaceId, pattern, &record);
}

void MarkStateChildren(int32_t namespaceId, const char* pattern) { Dispatch(namespaceId, pattern, MarkStateChild); }

void UngroupObjects(int32_t namespaceId, const char* pattern) {
  RequestRecord record;
  record.flag = 0;
  record.callback = ApplyGroupFlag;
  DispatchSetter(namespaceId, pattern, &record);
}

void MakeObjectsClickable(int32_t namespaceId, const char* pattern) {
  RequestRecord record;
  record.words[0] = 1;
  record.callback = ApplyClickable;
  DispatchSetter(namespaceId, pattern, &record);
}

int SetObjectsAlias(int32_t namespaceId, const char* pattern, const char* alias) {
  if (!alias) alias = "";
  // "@alias" must fit the record's pattern, or the old holder could not be found.
  if (std::strlen(alias) > kObjectNameSize - 2) return 0;
  SceneLockScope scene;
  if (!scene.held()) return 0;
  if (!pattern || !*pattern) return 0;

  RequestRecord clear;
  clear.namespaceId = namespaceId;
  clear.pattern[0] = '@';
  CopyTextBounded(clear.pattern + 1, sizeof clear.pattern - 1, alias);
  clear.callback = ApplyAlias;
  DispatchRequest(NamespaceFirstChild(namespaceId), &clear);

  RequestRecord take;
  take.namespaceId = namespaceId;
  if (!SetRequestPattern(&take, pattern)) return 1;
  CopyTextField(take.secondText, alias);
  take.callback = ApplyAlias;
  DispatchRequest(NamespaceFirstChild(namespaceId), &take);
  return 1;
}

int SetObjectsVertex(int32_t namespaceId, const char* pattern, const char* horizontal, const char* vertical) {
  RequestRecord record;
  record.valueTexts[0] = horizontal;
  record.valueTexts[1] = vertical;
  record.callback = ApplyVertex;
  return DispatchSetter(namespaceId, pattern, &record);
}

int SetObjectsShade(int32_t namespaceId, const char* pattern, const char* word) {
  return DispatchFilterKey(namespaceId, pattern, word, ApplyShade);
}

int SetObjectsTone(int32_t namespaceId, const char* pattern, const char* word) {
  return DispatchFilterKey(namespaceId, pattern, word, ApplyTone);
}

int SetObjectsImage(int32_t namespaceId, const char* pattern, CpuImage* image, int* taken) {
  RequestRecord record;
  record.objects[0] = image;
  record.callback = ApplyImage;
  const void* ownerBefore = image ? image->owner : nullptr;
  const int result = DispatchSetter(namespaceId, pattern, &record);
  if (taken) *taken = image && !ownerBefore && image->owner ? 1 : 0;
  return result;
}

int SetObjectsComposite(int32_t namespaceId, const char* pattern, int32_t x, int32_t y, CpuImage* source) {
  RequestRecord record;
  record.points[0] = x;
  record.points[1] = y;
  record.objects[0] = source;
  record.callback = ApplyComposite;
  return DispatchSetter(namespaceId, pattern, &record);
}

int SetObjectsSurface(int32_t namespaceId, const char* pattern, const char* surfacePath) {
  return DispatchWithObject(namespaceId, pattern, surfacePath, AcceptSurface, ApplySurface);
}

int SetObjectsScrollbar(int32_t namespaceId, const char* pattern, const char* targetPath) {
  return DispatchWithObject(namespaceId, pattern, targetPath, AcceptScrollTarget, BindScrollbar);
}

int SetObjectsScrollSpeed(int32_t namespaceId, const char* pattern, int32_t step) {
  return DispatchNumber(namespaceId, pattern, step, ApplyScrollSpeed);
}

int SetObjectsStream(int32_t namespaceId, const char* pattern, int32_t positionMs) {
  // A position before the start cannot be sought; the statement still completes.
  if (positionMs < 0) return 1;
  return DispatchNumber(namespaceId, pattern, positionMs, SeekStream);
}

int SetObjectsFov(int32_t namespaceId, const char* pattern, int32_t fieldOfView) {
  return DispatchNumber(namespaceId, pattern, fieldOfView, ApplyFov);
}

int SetFocusNeighbour(int32_t namespaceId, const char* sourcePath, const char* targetPath, const char* direction) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  if (!sourcePath || !*sourcePath || !targetPath || !*targetPath || !direction || !*direction) return 0;
  SceneObject* source = FindInNamespace(namespaceId, sourcePath);
  SceneObject* target = FindInNamespace(namespaceId, targetPath);
  if (!source || !target) return 0;
  static const char* const kDirections[4] = {"UP", "DOWN", "LEFT", "RIGHT"};
  for (int i = 0; i < 4; ++i) {
    if (StartsWithWord(direction, kDirections[i])) {
      source->focus[i] = target;
      return 1;
    }
  }
  return 0;
}

int AttachEffect(SceneObject* object, RequestRecord* record) {
  EffectCreateOp create = FindEffectCreate(record->effectName, object, record);
  EffectState* state = create ? create(object, record) : nullptr;
  // A refused effect leaves a running one in place.
  if (!state) return 0;
  object->effectState = state;
  CallObjectCallback(object->effectFrameHook, object);
  return 1;
}

int MarkStateChild(SceneObject* object, RequestRecord*) {
  object->stateChild = 1;
  object->drawCallback = RetiredCallback;
  return 1;
}

int ApplyGroupFlag(SceneObject* object, RequestRecord* record) {
  object->group = static_cast<uint32_t>(record->flag);
  return 1;
}

int ApplyClickable(SceneObject* object, RequestRecord* record) {
  object->clickable = record->words[0];
  return 1;
}

int ApplyAlias(SceneObject* object, RequestRecord* record) {
  std::memset(object->alias, 0, sizeof object->alias);
  CopyTextField(object->alias, record->secondText);
  return 1;
}

int CallKeywordHandler(SceneObject* object, RequestRecord* record) {
  if (object->keywordHandler && record->keyword) object->keywordHandler(object, record->keyword);
  return 1;
}

int ApplyVertex(SceneObject* object, RequestRecord* record) {
  CanvasRecord* canvas = object->canvas && object->canvas->owner == object ? object->canvas : nullptr;
  Sprite* sprite = object->sprite;
  if (!sprite && !canvas) return 1;
  const char* horizontal = record->valueTexts[0];
  const char* vertical = record->valueTexts[1];
  MarkObjectDirty(object);
  if (canvas) {
    const int32_t width = canvas->rect.widthBytes / 4;
    const int32_t height = canvas->rect.height;
    if (!SetSpriteVertex(&canvas->geometry, horizontal, vertical, width, height)) return 0;
    ComputeWindowBounds(object);
  }
  if (sprite) {
    if (!sprite->image || !sprite->geometry) return 0;
    if (!SetSpriteVertex(sprite->geometry, horizontal, vertical, sprite->image->width, sprite->image->height)) {
      return 0;
    }
    TransformSprite(sprite->geometry, object->camera, 600, sprite->x, sprite->y);
  }
  MarkObjectDirty(object);
  return 1;
}

int ApplyShade(SceneObject* object, RequestRecord* record) { return FilterObject(object, record, ShadeFilter); }
int ApplyTone(SceneObject* object, RequestRecord* record) { return FilterObject(object, record, ToneFilter); }

int ApplyImage(SceneObject* object, RequestRecord* record) {
  CpuImage* offered = static_cast<CpuImage*>(record->objects[0]);
  if (!offered || object->mask || object->text || (!object->sprite && !object->image)) return 0;
  // An image that belongs to an object already is copied, so that every object gets its own.
  CpuImage* image = offered;
  if (offered->owner) {
    image = CopyImagePixels(offered);
    if (!image) return 0;
  }

  if (!object->sprite) {
    CpuImage* old = object->image;
    if (old != image) {
      DetachImageBorrowers(object, old, nullptr);
      if (old->owner == object) DestroyImageHeld(object->image);
    }
    object->image = image;
    image->owner = object;
    image->flags |= ImageChanged;
    return 1;
  }

  // The new sprite first: when it cannot be made the object keeps what it shows.
  Sprite* fresh = CreateSpriteForImage(image);
  if (!fresh) {
    if (image != offered) DestroyImageHeld(image);
    return 0;
  }
  Sprite* old = object->sprite;
  const int32_t x = old->x;
  const int32_t y = old->y;
  SpriteGeometry kept;
  const bool hadGeometry = old->geometry != nullptr;
  if (hadGeometry) {
    std::memcpy(kept.position, old->geometry->position, sizeof kept.position);
    std::memcpy(kept.angleExact, old->geometry->angleExact, sizeof kept.angleExact);
    std::memcpy(kept.angle, old->geometry->angle, sizeof kept.angle);
    std::memcpy(kept.scale, old->geometry->scale, sizeof kept.scale);
    std::memcpy(kept.pivot, old->geometry->pivot, sizeof kept.pivot);
  }
  // Whatever draws the old sprite or the image it takes with it lets go before they go.
  CpuImage* oldImage = old->image;
  const bool imageGoes = old->ownsImage && oldImage && oldImage != image && !(oldImage->flags & ImagePreloaded);
  DetachImageBorrowers(object, imageGoes ? oldImage : nullptr, old);
  if (object->slider && object->slider->thumb == old) object->slider->thumb = nullptr;
  if (oldImage == image) old->ownsImage = 0;  // the image moves on to the new sprite
  if (old->release) old->release(&object->sprite);
  object->sprite = fresh;

  image->flags |= ImageChanged;
  image->owner = object;
  fresh->owner = object;
  fresh->ownsImage = 1;
  fresh->x = x;
  fresh->y = y;
  if (hadGeometry && fresh->geometry) {
    std::memcpy(fresh->geometry->position, kept.position, sizeof kept.position);
    std::memcpy(fresh->geometry->angleExact, kept.angleExact, sizeof kept.angleExact);
    std::memcpy(fresh->geometry->angle, kept.angle, sizeof kept.angle);
    std::memcpy(fresh->geometry->scale, kept.scale, sizeof kept.scale);
    std::memcpy(fresh->geometry->pivot, kept.pivot, sizeof kept.pivot);
  }
  if (object->canvas) {
    fresh->canvasRect = &object->canvas->screenClip3;
    fresh->clipRect = &object->canvas->screenClip4;
    if (fresh->geometry) {
      fresh->geometry->clipSpans = object->canvas->spanLink ? object->canvas->spanLink->edges : nullptr;
    }
  }
  TransformSprite(fresh->geometry, object->camera, 600, fresh->x, fresh->y);
  if (object->slider) object->slider->thumb = fresh;
  MarkObjectDirty(object);
  return 1;
}

int ApplyComposite(SceneObject* object, RequestRecord* record) {
  const CpuImage* source = static_cast<const CpuImage*>(record->objects[0]);
  CpuImage** holder = object->sprite ? &object->sprite->image : &object->image;
  CpuImage* image = *holder;
  if (!image || !image->pixels || !source || !source->pixels) return 0;
  const int32_t x = record->points[0];
  const int32_t y = record->points[1];
  if (x < 0 || y < 0 || x > image->width || y > image->height) return 0;

  // The cache shares its images: the object writes a copy of its own.
  const bool owned = object->sprite ? object->sprite->ownsImage != 0 : image->owner == object;
  if (!MakeImagePrivate(object, holder, owned, false)) return 0;
  if (*holder != image) {
    if (object->sprite) object->sprite->ownsImage = 1;
    if (source == image) source = *holder;  // the old one may have gone with the holder's reference
    image = *holder;
  }

  const int32_t width = source->width < image->width - x ? source->width : image->width - x;
  const int32_t height = source->height < image->height - y ? source->height : image->height - y;
  for (int32_t r = 0; r < height; ++r) {
    // memmove: the source may be the image itself.
    std::memmove(ImageRow(image, y + r) + size_t(x) * 4, ImageRow(source, r), size_t(width) * 4);
  }
  image->flags = 0x114;
  MarkObjectDirty(object);
  return 1;
}

int BindScrollbar(SceneObject* object, RequestRecord* record) {
  const SceneObject* target = static_cast<const SceneObject*>(record->objects[0]);
  SliderComponent* slider = object->slider;
  if (!slider || !target) return 1;
  if (target->drawCallback == DrawBacklogObject) {
    if (gBacklogStore) gBacklogStore->scrollbar = slider;
    slider->stepForward = BacklogLineDown;
    slider->stepBack = BacklogLineUp;
    slider->pageForward = BacklogPageDown;
    slider->pageBack = BacklogPageUp;
    slider->home = BacklogToNewest;
    slider->end = BacklogToOldest;
    slider->drag = BacklogDragThumb;
    slider->enabled = 1;
  } else if (target == object) {
    slider->enabled = 1;
  }
  return 1;
}

int ApplyScrollSpeed(SceneObject* object, RequestRecord* record) {
  if (object->slider) object->slider->step = record->points[0];
  return 1;
}

int ApplySurface(SceneObject* object, RequestRecord* record) {
  if (!object->sprite) return 0;
  const SceneObject* surface = static_cast<const SceneObject*>(record->objects[0]);
  object->sprite->renderTarget = surface && surface->sprite ? surface->sprite->image : nullptr;
  return 1;
}

uint32_t StreamByteOffset(uint32_t positionMs, uint32_t rate, uint32_t blockSize) {
  const uint32_t frames = rate * (positionMs / 1000) +
                          static_cast<uint32_t>(static_cast<double>(positionMs % 1000) / 1000.0 * rate);
  return frames * blockSize;
}

int SeekStream(SceneObject* object, RequestRecord* record) {
  if (!object->sound && !object->movie) return 0;
  const int32_t position = record->points[0];
  if (position < 0) return 1;
  const uint32_t p = static_cast<uint32_t>(position);
  if (SoundChannel* channel = object->sound; channel && p < static_cast<uint32_t>(channel->lengthMs)) {
    const uint32_t offset = StreamByteOffset(p, channel->format.samplesPerSec, channel->format.blockAlign);
    const int wasPlaying = PauseSoundChannel(channel);
    SeekSoundChannel(channel, offset);
    if (wasPlaying) ResumeSoundChannel(channel);
    return 1;
  }
  if (MoviePlayer* movie = object->movie; movie && p < movie->durationMs) {
    if (movie->Seek) movie->Seek(movie, static_cast<int64_t>(p) * 10000);
  }
  return 1;
}

int ApplyFov(SceneObject* object, RequestRecord* record) {
  if (!object->cube) return 0;
  object->cube->fieldOfView = record->points[0];
  UpdateCubeView(object->cube);
  MarkObjectDirty(object);
  return 1;
}
