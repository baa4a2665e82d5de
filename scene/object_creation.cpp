/*
 * Builds the scene objects of each kind and hands them the sprites, players, layouts or channels
 * they are to own. The usual path takes SceneLock, makes the node, attaches the resources, works
 * out the position, fills the callback slots and places the sprite. A resource that is not yet
 * attached when a step fails is released directly; once it is attached, Discard removes it
 * together with the node. The order of attaching and failing therefore decides who releases what,
 * and a new step must respect it. Results are 1 for success and 0 for failure.
 */
#include "scene/object_creation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/cpu_image.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "graphics/geometry.h"
#include "graphics/graphics_services.h"
#include "graphics/sprite.h"
#include "graphics/sprite_transform.h"
#include "media/media_services.h"
#include "scene/components.h"
#include "scene/object_callbacks.h"
#include "scene/object_deletion.h"
#include "scene/object_tree.h"
#include "scene/position_expressions.h"
#include "scene/property_setters.h"
#include "scene/request_keywords.h"
#include "scene/requests.h"
#include "scene/scene_frame.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"
#include "script/script_context.h"
#include "text/text_layout.h"
#include "text/text_services.h"

// When set, this replaces the whole of CreateNameObject and is called before SceneLock is taken.
NameObjectOverride NameObjectCreationOverride = nullptr;

namespace {

// The image of CreateFrame: 8 pixels larger on every side than the frame it shows.
constexpr uint16_t kFramedImageFlags = 0x0102;
// CreateTextureObject moves such an image back by this much, so that the frame inside it, not the
// border, lies at the requested position.
constexpr int32_t kFrameBorder = 8;

// The release functions take the address of the pointer; here that is the local copy, so the
// caller's own pointer is not cleared. Null is accepted, which lets failure paths call this
// without testing first.
void ReleaseSprite(Sprite* sprite) {
  if (sprite && sprite->release) sprite->release(&sprite);
}
void ReleaseImage(CpuImage* image) {
  if (image && image->destroy) image->destroy(&image);
}
void ReleaseLayout(TextLayout* layout) {
  if (layout && layout->release) layout->release(&layout);
}
void ReleaseChannel(SoundChannel* channel) {
  if (channel && channel->destroy) channel->destroy(&channel);
}
// A movie player goes with its sprite. The player draws into the sprite from its own thread,
// so it goes first.
void ReleaseMovie(MoviePlayer* movie) {
  if (!movie) return;
  Sprite* sprite = movie->sprite;
  // Detached before the player is destroyed, so that the sprite is not reached through the player
  // and is released once, below.
  movie->sprite = nullptr;
  if (movie->Destroy) movie->Destroy(&movie);
  ReleaseSprite(sprite);
}
// The list ends with a 0 id. The glyph images are freed first, because their ids are read from the
// block that is freed last.
void ReleaseGlyphs(uint32_t* glyphs) {
  if (!glyphs) return;
  for (const uint32_t* id = glyphs; *id; ++id) FreeGlyphImage(static_cast<int>(*id));
  FreeBlock(glyphs);
}

// The first steps of every kind: the node at the path with its two texts, or null.
SceneObject* MakeNode(int32_t namespaceId, const char* scope, const char* statement, const char* path) {
  // An empty path is refused like a null one. Null texts are stored as empty strings.
  if (!path || !path[0]) return nullptr;
  SceneObject* object = CreateObjectNode(namespaceId, path);
  if (!object) return nullptr;
  object->statement = statement ? statement : "";
  object->scope = scope ? scope : "";
  return object;
}

// A failing kind step: the half-made node goes again, with what it already holds.
int Discard(int32_t namespaceId, const char* path) {
  // Deletes by path, so it is called only after MakeNode has succeeded. It returns 0 so that a
  // failing step can return its result directly.
  DeleteObjects(namespaceId, path);
  return 0;
}

// A number text for sizes and depths: digits, '+' and '-' only, and not empty.
bool IsNumberText(const char* text) {
  // Refuses text such as "12px", which atoi alone would read as 12.
  if (!text || !text[0]) return false;
  for (const char* c = text; *c; ++c) {
    if (!((*c >= '0' && *c <= '9') || *c == '+' || *c == '-')) return false;
  }
  return true;
}

// "TRUE" in any case with nothing after it.
bool IsTrueText(const char* text) {
  if (!text) return false;
  static const char kTrue[] = "TRUE";
  for (int i = 0; i < 4; ++i) {
    const char c = text[i];
    // Clearing bit 0x20 maps lower case to upper: 't' is 0x74 and becomes 0x54, 'T'. The test for
    // the NUL comes first and ends the loop on a short text.
    if (!c || (c & ~0x20) != kTrue[i]) return false;
  }
  return text[4] == '\0';
}

// Any text but TRUE, null included, takes the object out of its parent's group: the group flag and
// the parent origin become 0. With TRUE both keep what the node was created with.
void ApplyGroupText(SceneObject* object, const char* group) {
  if (IsTrueText(group)) return;
  object->group = 0;
  object->parentOrigin[0] = object->parentOrigin[1] = object->parentOrigin[2] = 0;
}

// The image gets the owner only when the sprite owns it; an image that the sprite merely uses
// keeps the owner it has.
void SetSpriteOwner(Sprite* sprite, SceneObject* object) {
  sprite->owner = object;
  if (sprite->ownsImage && sprite->image) sprite->image->owner = object;
}

// The run-once draw selection that puts the draw callback in place.
void InstallDrawSelection(SceneObject* object) {
  // The selection stays in its slot as well as being run here, so it can be run again later. It
  // reads the mask hook, so a hook has to be set before this call to count.
  object->drawSelection = SelectDrawCallback;
  CallObjectCallback(object->drawSelection, object);
}

}  // namespace

int CreateNameObject(int32_t namespaceId, const char* scope, const char* statement, const char* path) {
  // Copied to a local first, so the pointer that is tested is also the one that is called.
  if (NameObjectOverride hook = NameObjectCreationOverride) return hook(namespaceId, scope, statement, path);
  SceneLockScope scene;
  if (!scene.held()) return 0;
  SceneObject* object = MakeNode(namespaceId, scope, statement, path);
  if (!object) return 0;
  object->ready = 1;
  object->group = 0;
  object->updateExempt = 1;
  return 1;
}

int CreateChoiceObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5, int32_t d6) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  SceneObject* object = MakeNode(namespaceId, scope, statement, path);
  if (!object) return 0;
  object->ready = 1;
  object->group = 0;
  object->updateExempt = 1;
  object->button = 1;
  const int32_t times[6] = {d1, d2, d3, d4, d5, d6};
  // The six times keep their argument order: d1 becomes entry 0 and d6 entry 5.
  std::copy(times, times + 6, object->buttonTimes);
  return 1;
}

int CreateProcessObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                        int32_t priority, const char* x, const char* y, ScriptFrame* routine) {
  // Declared outside the locked block because the thread is resumed after the lock is released.
  ThreadHandle thread = kNoThread;
  {
    SceneLockScope scene;
    if (!scene.held() || !routine) return 0;
    SceneObject* object = MakeNode(namespaceId, scope, statement, path);
    if (!object) return 0;
    ProcessComponent* process = NewComponentRecord<ProcessComponent>();
    if (!process) return Discard(namespaceId, path);
    // Attached before the position is parsed, so that a failure there discards the component with
    // the node.
    object->process = process;
    process->owner = object;
    process->frameEvent = routine->event;
    // The component keeps the pointer itself, not a copy of the frame, so the routine's frame has
    // to outlive this call.
    process->frame = routine;
    process->destroy = DestroyProcessComponent;
    if (!ParsePosition(x, y, object)) return Discard(namespaceId, path);
    object->priority = priority;
    object->ready = 1;
    object->keywordHandler = HandleProcessRequest;
    // Set as the last step under the lock: each failure above returns earlier, and the routine is
    // then never resumed.
    thread = routine->thread;
  }
  // SceneLock is let go once, above; the routine may take it at once.
  ResumeRegisteredThread(thread);
  return 1;
}

int CreateTextureObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                        int32_t priority, const char* x, const char* y, Sprite* sprite) {
  SceneLockScope scene;
  if (!scene.held() || !sprite) {
    // Reached without the lock or without a sprite. The sprite was handed over with the call, so
    // it is released even though no node was made.
    ReleaseSprite(sprite);
    return 0;
  }
  SceneObject* object = MakeNode(namespaceId, scope, statement, path);
  if (!object) {
    ReleaseSprite(sprite);
    return 0;
  }
  // From here on the object holds the sprite. Later failures go through Discard alone; a
  // ReleaseSprite beside it would release the sprite twice.
  object->sprite = sprite;
  SetSpriteOwner(sprite, object);
  object->priority = priority;
  if (!ParsePosition(x, y, object)) return Discard(namespaceId, path);
  // The shift comes after parsing and before placing: a request for x 100 puts the image at 92,
  // and the frame inside it at 100.
  if (sprite->image && sprite->image->flags == kFramedImageFlags) {
    object->x -= kFrameBorder;
    object->y -= kFrameBorder;
  }
  PlaceObjectSprite(object, sprite, priority, true);
  object->keywordHandler = HandleImageRequest;
  InstallDrawSelection(object);
  // While no render thread runs, the whole screen is marked instead of the sprite's own area.
  if (!IsRenderRunning()) InvalidateScreenRect(0, 0, 800, 600);
  return 1;
}

int CreateImageObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      CpuImage* image) {
  SceneLockScope scene;
  // The node is made only when the lock is held and there is an image, so a single null test
  // covers all three failures and the image is released in one place.
  SceneObject* object = scene.held() && image ? MakeNode(namespaceId, scope, statement, path) : nullptr;
  if (!object) {
    ReleaseImage(image);
    return 0;
  }
  object->image = image;
  image->owner = object;
  object->ready = 1;
  return 1;
}

int CreateTextObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                     int32_t priority, const char* x, const char* y, Sprite* sprite, TextLayout* layout) {
  SceneLockScope scene;
  SceneObject* object =
      scene.held() && sprite && layout ? MakeNode(namespaceId, scope, statement, path) : nullptr;
  if (!object) {
    ReleaseSprite(sprite);
    ReleaseLayout(layout);
    return 0;
  }
  object->sprite = sprite;
  SetSpriteOwner(sprite, object);
  object->text = layout;
  layout->owner = object;
  // A negative priority means the parent's: -1 under a parent of priority 500 places the text at
  // 500. Without a parent the negative value is kept.
  const int32_t placed = priority < 0 && object->parent ? object->parent->priority : priority;
  object->priority = placed;
  if (!ParsePosition(x, y, object)) return Discard(namespaceId, path);
  PlaceObjectSprite(object, sprite, placed, true);
  object->processCallback = ProcessTextWindow;
  object->keywordHandler = HandleTextRequest;
  InstallDrawSelection(object);
  // Tests the argument, not the placed priority, so just -1 erases the text, while -2 only takes
  // over the parent's priority. It has to follow the draw selection, which would put
  // ProcessTextWindow back into the process slot of an erased text.
  if (priority == -1) EraseObject(object);
  MarkObjectDirty(object);
  return 1;
}

int CreateWindowObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       int32_t priority, const char* x, const char* y, const char* width, const char* height,
                       const char* group) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  SceneObject* object = MakeNode(namespaceId, scope, statement, path);
  if (!object) return 0;
  object->priority = priority;
  // Checked before the canvas is allocated; atoi below then reads text made of digits and signs
  // only.
  if (!IsNumberText(width) || !IsNumberText(height)) return Discard(namespaceId, path);
  // Comes before ParsePosition, so that the parent origin is settled by the time the position is
  // worked out.
  ApplyGroupText(object, group);
  if (!ParsePosition(x, y, object)) return Discard(namespaceId, path);
  // Has to be read before the window's own canvas replaces it: it supplies the clip spans that
  // confine this window to the surrounding one.
  CanvasRecord* parentCanvas = object->canvas;
  CanvasRecord* canvas = AllocCanvasRecord();
  if (!canvas) return Discard(namespaceId, path);
  canvas->owner = object;
  object->canvas = canvas;
  // Points at the window's own geometry, so a window created inside this one finds its clip edges
  // here in the same way as this one does below.
  canvas->spanLink = &canvas->geometry;
  canvas->geometry.clipSpans = parentCanvas && parentCanvas->spanLink ? parentCanvas->spanLink->edges : nullptr;
  const int32_t w = std::atoi(width);
  const int32_t h = std::atoi(height);
  // Horizontal values are stored times 4, vertical ones as they are: a window of 200 x 100 at (10,
  // 20) gives {40, 20, 800, 100}.
  const ClipRect own{object->x * 4, object->y, w * 4, h};
  canvas->rect = own;
  canvas->bounds = own;
  InitSpriteGeometry(&canvas->geometry, w, h);
  // Under a camera the priority also serves as depth; it has to be set before the transform that
  // follows.
  if (object->camera) canvas->geometry.position[2] = priority;
  TransformSprite(&canvas->geometry, object->camera, 600, object->x, object->y);
  // Runs after the transform; until then the bounds are the plain rectangle set above.
  ComputeWindowBounds(object);
  MarkObjectDirty(object);
  return 1;
}

int CreateMaskObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                     int32_t priority, const char* x, const char* y, Sprite* sprite, MoviePlayer* movie,
                     const char* group, uint32_t maskMode) {
  SceneLockScope scene;
  // One of sprite and movie is enough. When both are given, the given sprite is the one shown.
  SceneObject* object =
      scene.held() && (sprite || movie) ? MakeNode(namespaceId, scope, statement, path) : nullptr;
  if (!object) {
    ReleaseSprite(sprite);
    ReleaseMovie(movie);
    return 0;
  }
  Sprite* shown = sprite ? sprite : movie ? movie->sprite : nullptr;
  // The player is attached at once, so a later failure leaves it to Discard, unlike a given
  // sprite, which the object holds only for a time.
  if (movie) {
    movie->owner = object;
    object->movie = movie;
  }
  if (shown) {
    // A given sprite is lent to the object while the position is parsed and taken away again
    // afterwards. A movie's sprite stays.
    object->sprite = shown;
    SetSpriteOwner(shown, object);
  }
  ApplyGroupText(object, group);
  if (!ParsePosition(x, y, object)) {
    // The object holds no mask yet: a given sprite is still the operation's to release.
    if (sprite) object->sprite = nullptr;
    ReleaseSprite(sprite);
    return Discard(namespaceId, path);
  }
  object->priority = priority;
  if (sprite) object->sprite = nullptr;  // the mask component takes the given sprite
  if (!CreateMaskComponent(object, sprite, movie, maskMode)) return Discard(namespaceId, path);
  // Set directly and not through a draw selection, because a mask draws by its hook.
  object->drawCallback = CallMaskHook;
  MarkObjectDirty(object);
  // Without a render thread no frame would call CallMaskHook, so the hook runs once here to build
  // the mask.
  if (!IsRenderRunning() && object->maskHook) {
    object->maskHook(object->mask, object->parent ? object->parent->mask : nullptr);
  }
  return 1;
}

int CreateMovieObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      int32_t priority, const char* x, const char* y, MoviePlayer* movie) {
  SceneLockScope scene;
  SceneObject* object = scene.held() && movie ? MakeNode(namespaceId, scope, statement, path) : nullptr;
  if (!object) {
    ReleaseMovie(movie);
    return 0;
  }
  movie->owner = object;
  object->movie = movie;
  object->sprite = movie->sprite;
  if (object->sprite) SetSpriteOwner(object->sprite, object);
  // A movie without a sprite is refused like a bad position. Both pointers are then cleared before
  // the player is released, since Discard would otherwise find the player and its sprite in the
  // node and release them again.
  if (!object->sprite || !ParsePosition(x, y, object)) {
    // The operation releases the player and its sprite itself; the node goes without them.
    object->sprite = nullptr;
    object->movie = nullptr;
    ReleaseMovie(movie);
    return Discard(namespaceId, path);
  }
  object->priority = priority;
  PlaceObjectSprite(object, object->sprite, priority, true);
  // This slot drives the playback: MovieFrameTick draws each frame into the sprite and empties the
  // slot when the player stops.
  object->frameCallback = MovieFrameTick;
  object->keywordHandler = HandleMediaRequest;
  InstallDrawSelection(object);
  MarkObjectDirty(object);
  return 1;
}

int CreateEffectObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       int32_t priority, const char* x, const char* y, const char* width, const char* height,
                       const char* effectName) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  SceneObject* object = MakeNode(namespaceId, scope, statement, path);
  if (!object) return 0;
  object->priority = priority;
  object->keywordHandler = HandleImageRequest;
  // Only stored here. It is run further down, once the effect has been attached and anything the
  // selection depends on is in place.
  object->drawSelection = SelectDrawCallback;
  RequestRecord record;
  record.namespaceId = namespaceId;
  // A missing width or height counts as 0.
  record.width = width ? std::atoi(width) : 0;
  record.height = height ? std::atoi(height) : 0;
  record.effectName = effectName;
  record.callback = AttachEffect;
  // The effect is attached through the ordinary request path, with AttachEffect as the callback
  // and the new object's own path as the pattern, so the node has to be in the tree already.
  if (!SetRequestPattern(&record, path) || !DispatchRequest(NamespaceFirstChild(namespaceId), &record)) {
    return Discard(namespaceId, path);
  }
  // Comes after the dispatch, which is what can give the object a sprite; the placing below needs
  // both sprite and position.
  if (!ParsePosition(x, y, object)) return Discard(namespaceId, path);
  // The effect draws on the whole screen, not into the canvas.
  if (object->sprite) PlaceObjectSprite(object, object->sprite, priority, false);
  CallObjectCallback(object->drawSelection, object);
  InvalidateScreenRect(object->x, object->y, record.width, record.height);
  return 1;
}

int CreateCubeObject(int32_t, const char*, const char*, const char*, int32_t, CpuImage* faces[6]) {
  // Cube drawing does not exist yet: nothing is made, and the faces handed in go.
  if (faces) {
    // Each entry is cleared in the caller's array as well, so no pointer to a released image stays
    // behind.
    for (int i = 0; i < 6; ++i) {
      ReleaseImage(faces[i]);
      faces[i] = nullptr;
    }
  }
  return 0;
}

int CreateSoundObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      SoundChannel* channel) {
  SceneLockScope scene;
  SceneObject* object = scene.held() && channel ? MakeNode(namespaceId, scope, statement, path) : nullptr;
  if (!object) {
    ReleaseChannel(channel);
    return 0;
  }
  // The channel belongs to the object from here on; no step after this can fail.
  object->sound = channel;
  channel->owner = object;
  object->ready = 1;
  object->keywordHandler = HandleMediaRequest;
  return 1;
}

int CreateGlyphObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      uint32_t* glyphs) {
  SceneLockScope scene;
  SceneObject* object = scene.held() && glyphs ? MakeNode(namespaceId, scope, statement, path) : nullptr;
  if (!object) {
    ReleaseGlyphs(glyphs);
    return 0;
  }
  object->glyphs = glyphs;
  // A glyph object has no priority argument and takes its parent's.
  if (object->parent) object->priority = object->parent->priority;
  object->ready = 1;
  return 1;
}

int CreateBacklogObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                        int32_t priority) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  SceneObject* object = MakeNode(namespaceId, scope, statement, path);
  if (!object) return 0;
  object->priority = priority;
  object->ready = 1;
  object->processCallback = BacklogDirtyTick;
  object->drawCallback = DrawBacklogObject;
  // Runs last, with the slots already filled; when it fails the node is discarded again.
  if (!ApplyBacklogSettings()) return Discard(namespaceId, path);
  return 1;
}

int CreateScrollbarObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                          int32_t priority, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value,
                          const char* orientation, Sprite* thumb) {
  SceneLockScope scene;
  SceneObject* object = scene.held() && thumb ? MakeNode(namespaceId, scope, statement, path) : nullptr;
  if (!object) {
    ReleaseSprite(thumb);
    return 0;
  }
  SliderComponent* slider = NewComponentRecord<SliderComponent>();
  // The thumb is not attached yet, so it is released separately. After the attachment below,
  // Discard alone takes care of it.
  if (!slider) {
    ReleaseSprite(thumb);
    return Discard(namespaceId, path);
  }
  object->priority = priority;
  object->slider = slider;
  object->sprite = thumb;
  SetSpriteOwner(thumb, object);
  object->keywordHandler = HandleScrollbarRequest;
  InstallDrawSelection(object);

  slider->lastPointerX = kSliderNoPoint;
  slider->lastPointerY = kSliderNoPoint;
  slider->step = 1;
  slider->thumb = thumb;
  slider->stepBack = SliderStepBack;
  slider->stepForward = SliderStepForward;
  slider->pageBack = SliderPageBack;
  slider->pageForward = SliderPageForward;
  slider->end = SliderEnd;
  slider->home = SliderHome;
  slider->drag = SliderDrag;
  slider->destroy = DestroySliderComponent;
  // Matches the first seven letters, in capitals only: "HORIZONTAL" is horizontal, while
  // "horizontal", a shorter text or null gives a vertical bar.
  const bool horizontal = orientation && std::strlen(orientation) >= 7 && std::strncmp(orientation, "HORIZON", 7) == 0;
  slider->orientation = horizontal ? SliderHorizontal : SliderVertical;

  auto* points = static_cast<int32_t(*)[3]>(AllocBlock(sizeof(int32_t[3]) * kSliderTrackPoints));
  if (!points) return Discard(namespaceId, path);
  // Marks all coordinates as unfilled, which is how the search below can tell where the points
  // written by LinePoints3D end.
  std::fill(&points[0][0], &points[0][0] + 3 * kSliderTrackPoints, kSliderNoPoint);
  slider->trackPoints = points;
  // The track's box is sorted, so the ends may be given in either order. The points still run from
  // (x1, y1) to (x2, y2), which keeps the direction of the bar.
  slider->trackLeft = std::min(x1, x2);
  slider->trackRight = std::max(x1, x2);
  slider->trackTop = std::min(y1, y2);
  slider->trackBottom = std::max(y1, y2);
  LinePoints3D(points, kSliderTrackPoints, x1, y1, 0, x2, y2, 0);
  // The last usable point is the one before the first unfilled one; a full track ends at the
  // table's last entry. A track of no points keeps the thumb at the start.
  uint32_t last = kSliderTrackPoints - 1;
  for (int32_t i = 0; i < kSliderTrackPoints; ++i) {
    if (points[i][0] == kSliderNoPoint || points[i][1] == kSliderNoPoint) {
      last = i > 0 ? static_cast<uint32_t>(i - 1) : 0;
      break;
    }
  }
  slider->lastIndex = last;
  const int32_t perMille = std::clamp(value, 0, 1000);
  // Rounds down. With five points last is 4: a value of 500 gives index 2, 999 gives 3, and only
  // 1000 reaches the end.
  const auto index = static_cast<uint32_t>(perMille / 1000.0 * last);
  slider->position = std::min(index, last);
  // The object takes its position from the track point. An unfilled point falls back to the start
  // of the track, so the marker value never becomes a coordinate.
  object->x = points[slider->position][0] == kSliderNoPoint ? x1 : points[slider->position][0];
  object->y = points[slider->position][1] == kSliderNoPoint ? y1 : points[slider->position][1];
  PlaceObjectSprite(object, thumb, priority, true);
  MarkObjectDirty(object);
  return 1;
}

int CreateCameraObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       const char* x, const char* y, const char* z) {
  SceneLockScope scene;
  if (!scene.held()) return 0;
  SceneObject* object = MakeNode(namespaceId, scope, statement, path);
  if (!object) return 0;
  // Tested before anything is allocated, so a bad depth text costs just the node.
  if (!IsNumberText(z)) return Discard(namespaceId, path);
  if (!ParsePosition(x, y, object)) return Discard(namespaceId, path);
  Camera* camera = AllocCamera();
  if (!camera) return Discard(namespaceId, path);
  object->camera = camera;
  object->priority = -1;
  object->group = 0;
  object->ready = 1;
  object->z = std::atoi(z);
  camera->owner = object;
  // The start position is kept beside the current one, so later moves of the camera do not lose
  // it.
  camera->initial[0] = camera->x = object->x;
  camera->initial[1] = camera->y = object->y;
  camera->initial[2] = camera->z = object->z;
  return 1;
}
