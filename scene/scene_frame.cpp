/*
 * Turns elapsed time into 16.16 frame counts, blanks capture images, finds the render-list node
 * where drawing can begin and lays out window canvases. The cover searches share one candidate
 * test, which accepts opaque sprites whose projected quad is an upright rectangle, and walk the
 * shown list backwards from its last node. FindDrawStart alone writes occlusion words and the
 * caller's rectangle; FindCoverStart and NeedsFullRedraw leave both as they are. Window layout
 * reads the parent canvas's clip, so a parent must be computed before its children.
 */
#include "scene/scene_frame.h"

#include <algorithm>
#include <cstring>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "graphics/sprite.h"
#include "graphics/sprite_geometry.h"
#include "graphics/sprite_transform.h"
#include "platform/clock.h"
#include "scene/object_callbacks.h"
#include "scene/object_tree.h"
#include "scene/scene_services.h"

namespace {
// The play speed for the frame counter, or a negative value when counters stand still.
double FrameCounterSpeed() {
  const uint32_t state = gSystem.EngineState.load();
  // Tested first, so neither skip mode nor the chosen play speed affects counters while the system
  // screen is shown.
  if (state == StateSystemScreen) return 1.0;
  if (state != StateRunning) return -1.0;
  if (gSystem.SkipMode.load()) return 32.0;
  uint32_t index = gSystem.PlaySpeedIndex.load();
  // An index of 0 reads entry 1 and anything above 12 reads entry 12, so the lookup stays within
  // entries 1 to 12.
  if (index < 1) index = 1;
  if (index > 12) index = 12;
  return gSystem.PlaySpeedTable[index];
}
}  // namespace

void AdvanceFrameCounter(uint32_t* counter, uint32_t factor, uint32_t startTime) {
  if (!counter) return;
  const double speed = FrameCounterSpeed();
  if (speed < 0) return;
  const uint32_t elapsed = plat::NowMs() - startTime;
  const uint64_t scaled = static_cast<uint64_t>(static_cast<double>(elapsed) * speed);
  // With a frame interval of 20 ms, 50 ms at speed 1.0 give (50 << 16) / 20 = 163840, which is 2.5
  // frames.
  const uint64_t step = (scaled << 16) / static_cast<uint64_t>(CurrentFrameInterval());
  // step < 2^54 and factor < 2^32: test before multiplying so nothing wraps.
  const uint64_t room = 0xFFFFFFFFull - *counter;
  // Dividing the room replaces a product that could overflow: with 255 left and factor 2 the limit
  // is 127, so a step of 127 adds 254 and 128 saturates.
  if (factor != 0 && step > room / factor) {
    *counter = 0xFFFFFFFFu;
    return;
  }
  *counter += static_cast<uint32_t>(step * factor);
}

int ClearCaptureImage(CpuImage* image) {
  if (!image || image->flags != kCaptureImageFlags || !image->pixels) return 0;
  // Non-positive sides are refused before the casts below, which would turn a negative one into an
  // enormous byte count.
  if (image->width <= 0 || image->height <= 0) return 0;
  // The image's own size: a capture smaller than the screen has no more bytes than that.
  const uint64_t size = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) * 4;
  std::memset(image->pixels, 0, static_cast<size_t>(size));
  return 1;
}

void ClearCaptureImages() {
  RenderList* list = ShownRenderList();
  if (!list) return;
  for (RenderListNode* node = list->head.next; node; node = node->next) {
    if (gSystem.QuitFlag.load()) return;
    SceneObject* object = node->object;
    if (object && object->sprite) ClearCaptureImage(object->sprite->image);
  }
}

namespace {
constexpr uint32_t kNormalBlend = 0x100;
constexpr uint16_t kImageHasAlpha = 0x100;
constexpr uint16_t kImageFlagsEight = 8;

struct Box {
  int32_t minX, maxX, minY, maxY;
};

// The projected quad's box, when its four corners form an axis-aligned rectangle.
bool AxisAlignedQuad(const SpriteGeometry* g, Box* box) {
  if (!g || g->vertexCount != 4) return false;
  Box b{g->screenX[0], g->screenX[0], g->screenY[0], g->screenY[0]};
  for (int i = 1; i < 4; ++i) {
    b.minX = std::min<int32_t>(b.minX, g->screenX[i]);
    b.maxX = std::max<int32_t>(b.maxX, g->screenX[i]);
    b.minY = std::min<int32_t>(b.minY, g->screenY[i]);
    b.maxY = std::max<int32_t>(b.maxY, g->screenY[i]);
  }
  // Every corner of the box must be one of the quad's corners.
  int seen = 0;
  // Each corner sets one bit: left top 1, right top 2, left bottom 4, right bottom 8. Corners
  // (0,0), (9,0), (9,5), (0,5) give 15 in whatever order they come. A quad of zero width counts
  // every corner as left, reaches only 5 and is refused.
  for (int i = 0; i < 4; ++i) {
    const bool left = g->screenX[i] == b.minX, right = g->screenX[i] == b.maxX;
    const bool top = g->screenY[i] == b.minY, bottom = g->screenY[i] == b.maxY;
    // A corner that lies off the box's vertical or horizontal edges means the quad is turned or
    // skewed.
    if ((!left && !right) || (!top && !bottom)) return false;
    seen |= (left ? 1 : 2) << (top ? 0 : 2);
  }
  if (seen != 0xF) return false;
  *box = b;
  return true;
}

// full: the search for a start; otherwise the lighter test of NeedsFullRedraw.
bool IsCoverCandidate(const SceneObject* o, bool full, Box* box) {
  const Sprite* s = o->sprite;
  // Anything that lets lower objects show through must fail here, because drawing may skip every
  // node below an accepted sprite.
  if (!s || !(s->blendMode & kNormalBlend) || !s->image || (s->image->flags & kImageHasAlpha)) return false;
  if (full && (s->image->flags == kCaptureImageFlags || s->image->flags == kImageFlagsEight)) return false;
  if (o->drawCallback == NoOpCallback || o->drawCallback == FinishedCallback ||
      o->drawCallback == RetiredCallback || s->alpha != 255 || o->drawRoutine != DrawTexture) return false;
  // A mask inherited from the parent disqualifies the sprite just as its own would, since it may
  // hide part of the quad.
  if (o->mask) return false;
  if (full && (o->blurTrail.active || s->renderTarget)) return false;
  if (o->hideable && gSystem.TextErased.load()) return false;
  return AxisAlignedQuad(s->geometry, box);
}

// The canvas's clip as the cover tests compare it (width and height, not its far edges).
bool CanvasAllows(const SceneObject* o, const DirtyRectRecord& r, bool angles) {
  const CanvasRecord* c = o->canvas;
  if (!c) return true;
  if (c->clip.leftBytes > r.left || c->clip.top > r.top || c->clip.widthBytes < r.right ||
      c->clip.height < r.bottom)
    return false;
  // The clip of a turned canvas is only the box around its corners, so lying inside it does not
  // prove that the sprite shows there.
  return !angles || (c->geometry.angle[0] == 0 && c->geometry.angle[1] == 0 && c->geometry.angle[2] == 0);
}

// Equal top and bottom still count as not empty, while equal left and right count as empty.
bool IsEmpty(const DirtyRectRecord& r) { return r.right <= r.left || r.bottom < r.top; }
}  // namespace

namespace {
// The backward search from the top of the shown scene. With crop, partial covers move the
// rectangle's top or bottom and record the rows in their occlusion words; without, the
// rectangle and every occlusion word stay as they are.
RenderListNode* SearchDrawStart(RenderList* list, DirtyRectRecord& r, bool crop, int* clear) {
  RenderListNode* last = list->head.next;
  for (RenderListNode* n = list->head.next; n; n = n->next) last = n;
  // Decided once, before any cropping; with an empty rectangle the topmost candidate is taken
  // wherever it lies.
  const bool empty = IsEmpty(r);
  // The first node's previous link is the list's head node, which holds no object, so the walk
  // ends there.
  for (RenderListNode* n = last; n && n != &list->head; n = n->previous) {
    SceneObject* o = n->object;
    Box b;
    if (!o || !IsCoverCandidate(o, true, &b)) continue;
    // Quad edges are inclusive pixels while right and bottom are exclusive: corners at 0 and 799
    // cover a rectangle from 0 to 800.
    if (empty || (b.minX <= r.left && b.maxX >= r.right - 1 && b.minY <= r.top && b.maxY >= r.bottom - 1 &&
                  CanvasAllows(o, r, true))) {
      if (clear) *clear = 0;
      return n;
    }
    if (!crop || !CanvasAllows(o, r, true) || b.minX > r.left || b.maxX < r.right) continue;
    // For a rectangle of rows 0 to 600, a full-width sprite over rows 0 to 200 stores 200 and
    // moves the top to 200. Nodes further down are then tested against the smaller rectangle, so
    // one covering just the remaining rows can become the start.
    if (b.minY <= r.top && b.maxY > r.top && b.maxY < r.bottom) {
      o->occlusion[0] = b.maxY - r.top;
      r.top = b.maxY;
    } else if (b.minY > r.top && b.minY < r.bottom && b.maxY >= r.bottom) {
      o->occlusion[1] = r.bottom - b.minY;
      r.bottom = b.minY;
    }
  }
  if (clear) *clear = empty ? 0 : 1;
  return list->head.next;
}

// The screen bounds every later test.
DirtyRectRecord ClampToScreen(DirtyRectRecord r) {
  // A rectangle beyond the screen becomes empty by clamping, for example 900 to 950 turns into 800
  // to 800, and the search then treats it as empty.
  if (IsEmpty(r)) return r;
  r.left = std::clamp(r.left, 0, 800);
  r.right = std::clamp(r.right, 0, 800);
  r.top = std::clamp(r.top, 0, 600);
  r.bottom = std::clamp(r.bottom, 0, 600);
  return r;
}
}  // namespace

RenderListNode* FindDrawStart(int* clear, DirtyRectRecord* dirty) {
  if (!ObjectSystemRunning.load()) return nullptr;
  RenderList* list = ShownRenderList();
  if (!list || !list->head.next) return nullptr;
  // The search writes only the words of objects that crop, so values from an earlier search would
  // otherwise survive and give back rows that were not taken this time.
  for (RenderListNode* n = list->head.next; n; n = n->next) {
    if (n->object) n->object->occlusion[0] = n->object->occlusion[1] = 0;
  }
  // Cropping needs both pointers, because the caller must receive the shrunken rectangle; if
  // either is null the whole screen is searched and dirty is not read.
  const bool crop = clear && dirty;
  DirtyRectRecord r = crop ? ClampToScreen(*dirty) : DirtyRectRecord{0, 0, 800, 600};
  RenderListNode* start = SearchDrawStart(list, r, crop, clear);
  if (crop) *dirty = r;
  return start;
}

RenderListNode* FindCoverStart(const DirtyRectRecord& area) {
  if (!ObjectSystemRunning.load()) return nullptr;
  RenderList* list = ShownRenderList();
  if (!list || !list->head.next) return nullptr;
  // The search works on this clamped copy, so the caller's area stays as it was.
  DirtyRectRecord r = ClampToScreen(area);
  return SearchDrawStart(list, r, false, nullptr);
}

int NeedsFullRedraw(const DirtyRectRecord& dirty) {
  if (IsEmpty(dirty)) return 0;
  RenderList* list = ShownRenderList();
  // Without a shown list nothing can be proved covered, so the answer is to redraw.
  if (!list) return 1;
  RenderListNode* last = nullptr;
  for (RenderListNode* n = list->head.next; n; n = n->next) last = n;
  for (RenderListNode* n = last; n && n != &list->head; n = n->previous) {
    Box b;
    if (!n->object || !IsCoverCandidate(n->object, false, &b)) continue;
    // Stricter at the far edges than the start search, with no one-pixel allowance: a sprite
    // ending at 799 does not cover a right edge of 800. Canvas angles are not tested here.
    if (b.minX <= dirty.left && b.maxX >= dirty.right && b.minY <= dirty.top && b.maxY >= dirty.bottom &&
        CanvasAllows(n->object, dirty, false))
      return 0;
  }
  return 1;
}

namespace {
// Computes one canvas; gives the first child when that owns a canvas of its own.
SceneObject* ComputeOneWindow(SceneObject* object) {
  {
    CanvasRecord* c = object->canvas;
    // An object that merely shares its parent's canvas must not recompute it from its own
    // position; null also ends the chain.
    if (!c || c->owner != object) return nullptr;
    SpriteGeometry& g = c->geometry;
    TransformSprite(&g, object->camera, 600, object->x, object->y);
    const bool unscaled = g.scale[0] == 1000 && g.scale[1] == 1000;
    int64_t left, top, right, bottom;
    // An unturned, unscaled window takes its edges directly from position and size, without going
    // through the projected corners.
    if (unscaled && g.angle[0] == 0 && g.angle[1] == 0 && g.angle[2] == 0) {
      left = object->x;
      top = object->y;
      right = left + c->rect.widthBytes;  // the own rectangle holds plain pixels
      bottom = top + c->rect.height;
    } else {
      // Keeps the corner loop within four entries and lets a count of 0 still use the first
      // corner.
      const int n = std::clamp(g.vertexCount, 1, 4);
      left = right = g.screenX[0];
      top = bottom = g.screenY[0];
      for (int i = 1; i < n; ++i) {
        left = std::min<int64_t>(left, g.screenX[i]);
        right = std::max<int64_t>(right, g.screenX[i]);
        top = std::min<int64_t>(top, g.screenY[i]);
        bottom = std::max<int64_t>(bottom, g.screenY[i]);
      }
      // With only the second angle set, an odd half height adds one row: height 50 has half 25 and
      // grows, height 48 has half 24 and does not.
      if (unscaled && g.angle[0] == 0 && g.angle[1] != 0 && g.angle[2] == 0 && ((c->rect.height / 2) & 1)) ++bottom;
      // A box one pixel wide is treated as having no width, which leaves the clip empty as well.
      if (right - left == 1) right = left;
    }
    // Half the 32-bit range is the limit so that a stored edge and a stored size can be added
    // without overflow.
    auto i32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    c->bounds = ClipRect{i32(left), i32(top), i32(right - left), i32(bottom - top)};

    const CanvasRecord* parent = object->parent && object->parent->canvas ? object->parent->canvas : &RootCanvas;
    const ClipRect& pc = parent->clip;
    const int64_t clipLeft = std::max<int64_t>(left, pc.leftBytes);
    const int64_t clipTop = std::max<int64_t>(top, pc.top);
    const int64_t clipRight = std::min<int64_t>(right, int64_t{pc.leftBytes} + pc.widthBytes);
    const int64_t clipBottom = std::min<int64_t>(bottom, int64_t{pc.top} + pc.height);
    // A window at 700 that is 200 wide, in a parent clip from 0 to 800, keeps 100. One wholly
    // outside its parent gets size 0 rather than a negative size.
    c->clip = ClipRect{i32(clipLeft), i32(clipTop), i32(std::max<int64_t>(0, clipRight - clipLeft)),
                       i32(std::max<int64_t>(0, clipBottom - clipTop))};

    const int64_t sLeft = std::max<int64_t>(clipLeft, 0), sTop = std::max<int64_t>(clipTop, 0);
    const int64_t sRight = std::min<int64_t>(clipRight, 800), sBottom = std::min<int64_t>(clipBottom, 600);
    // The origin is capped too: a window starting at 900 is stored at 800 with width 0, so the
    // scaled copies below stay small.
    c->screenClip = ClipRect{i32(std::min<int64_t>(sLeft, 800)), i32(std::min<int64_t>(sTop, 600)),
                             i32(std::max<int64_t>(0, sRight - sLeft)), i32(std::max<int64_t>(0, sBottom - sTop))};
    const ClipRect& s = c->screenClip;
    c->screenClip3 = ClipRect{s.leftBytes * 3, s.top, s.widthBytes * 3, s.height};
    c->screenClip4 = ClipRect{s.leftBytes * 4, s.top, s.widthBytes * 4, s.height};

    SceneObject* child = object->firstChild;
    // Only a first child with its own canvas continues the chain; one sharing this canvas is
    // already covered by the result above.
    if (!child || !child->canvas || child->canvas == c || child->canvas->owner != child) return nullptr;
    return child;
  }
}
}  // namespace

void ComputeWindowBounds(SceneObject* object) {
  // The chain of first children with canvases of their own, bounded; their mask hooks run
  // after the whole chain is computed, the deepest first.
  constexpr int kDepth = 64;
  SceneObject* chain[kDepth];
  int n = 0;
  for (SceneObject* o = object; o && n < kDepth; o = ComputeOneWindow(o)) chain[n++] = o;
  // Entry 0 is left out, so the hook of the object passed in is not run here.
  for (int i = n - 1; i >= 1; --i) {
    SceneObject* child = chain[i];
    if (child->maskHook && child->mask) {
      // Set before the call because the hook rebuilds the mask only when it finds this word at 1.
      // The parent mask passed along may be null.
      child->mask->redraw = 1;
      child->maskHook(child->mask, chain[i - 1]->mask);
    }
  }
}
