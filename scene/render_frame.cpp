// The render thread's loop and the two passes of its frame.
//
// Lock rule: nothing that waits runs under SceneLock. The frame presents while it holds the
// lock (the picture must match the tree it drew) but paces, and waits out an idle frame, only
// after releasing it; otherwise a script thread that takes SceneLock between its statements
// would find it held nearly all the time.
#include "scene/render_frame.h"

#include <cstring>
#include <unordered_map>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/camera.h"
#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "graphics/sprite_transform.h"
#include "media/media_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "scene/object_callbacks.h"
#include "scene/object_deletion.h"
#include "scene/object_tree.h"
#include "scene/scene_components.h"
#include "scene/scene_frame.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"
#include "scene/scene_system.h"
#include "text/text_services.h"

WaitIconAnimation WaitIconAnimations[2];
Sprite* ExpressSkipFrames[kExpressSkipFrameLimit] = {};
int ExpressSkipFrameCount = 0;
MoviePlayer* ExpressSkipMovie = nullptr;
uint32_t ExpressSkipCounter = 0;

namespace {

bool IsEmpty(const DirtyRectRecord& r) { return r.right <= r.left || r.bottom < r.top; }

void MarkWholeScreenDirty() { InvalidateScreenRect(0, 0, 800, 600); }

// Whether the frame may still run once SceneLock is held: a pause or a stop taken while the
// thread waited for the lock wins.
bool FrameMayRun() {
  return IsRenderRunning() && !RenderPaused.load() && !VideoLocked.load() && !gSystem.QuitFlag.load();
}

// An object whose camera moved is projected again even when it did not move itself.
void ReprojectUnderCamera(SceneObject* o) {
  MarkObjectDirty(o);
  if (o->canvas && o->canvas->owner == o) ComputeWindowBounds(o);
  if (Sprite* s = o->sprite) {
    if (s->geometry) TransformSprite(s->geometry, o->camera, 600, s->x, s->y);
    if (o->maskHook && o->mask) o->maskHook(o->mask, o->parent ? o->parent->mask : nullptr);
  }
  MarkObjectDirty(o);
}

void UpdateObject(SceneObject* o) {
  const uint32_t now = plat::NowMs();
  CallObjectCallback(o->frameCallback, o);
  CallObjectCallback(o->fadeTick, o);
  bool moved = false;
  for (ObjectCallback tick : {o->moveTick, o->zoomTick, o->rotateTick, o->transitionTick}) {
    if (CallObjectCallback(tick, o) > 0) moved = true;
  }
  const int process = CallObjectCallback(o->processCallback, o);
  if (process <= 0 && process != CallbackWaiting && o->processCallback == ProcessTextWindow) {
    o->processCallback = EndedCallback;
  }
  const int shake = CallObjectCallback(o->shakeTick, o);
  if (shake <= 0 && !moved && o->camera && o->camera->redraw) ReprojectUnderCamera(o);
  const int effect = CallObjectCallback(o->effectFrameHook, o);
  if (effect <= 0 && effect != CallbackStayInstalled) o->effectFrameHook = NoOpCallback;
  o->clock = now;
}

int CountNodes(const RenderList* list) {
  int n = 0;
  for (const RenderListNode* node = list->head.next; node; node = node->next) ++n;
  return n;
}

// Camera flags, Disused deletions, "Lens" effects and capture images.
void SecondPass(RenderList* list) {
  bool deleted = false;
  // A deleter that finds a tree gate closed behind it asks for a rescan without deleting; the
  // restarts are bounded so that such a frame ends and the deletion waits for the next one.
  int restartsLeft = CountNodes(list) + 1;
  RenderListNode* node = list->head.next;
  while (node && node->object) {
    SceneObject* o = node->object;
    if (o->updateExempt && !o->disused) {
      node = node->next;
      continue;
    }
    if (o->camera && o->camera->redraw) o->camera->redraw = 0;
    if (o->disused && restartsLeft > 0 && DeleteDisusedObject(o)) {
      MarkWholeScreenDirty();
      deleted = true;
      --restartsLeft;
      node = list->head.next;
      continue;
    }
    if (deleted) o->occlusion[0] = o->occlusion[1] = 0;
    const DirtyRectRecord dirty = ReadDirtyRect();
    if (std::strncmp(o->effectName, "Lens", 4) == 0 &&
        int64_t{dirty.left} + dirty.top + dirty.right + dirty.bottom > 0) {
      MarkWholeScreenDirty();
    }
    if (!IsEmpty(dirty) && o->sprite) ClearCaptureImage(o->sprite->image);
    node = node->next;
  }
}

// The clip rectangles of the wait-icon sprites (3-byte and 4-byte units), one pair per sprite.
// A map keeps every pair where it is while others are added, so a sprite placed by one record
// keeps valid rectangles whatever the other record places later.
std::unordered_map<const Sprite*, ClipRect[2]> gIconClips;

Sprite** IconList(int set) {
  switch (set) {
    case WaitIconPage: return gWaitIcons.page;
    case WaitIconLine: return gWaitIcons.line;
    default: return gWaitIcons.autoIcon;
  }
}

// Puts every sprite of the record's list at the icon position; the frame count.
int32_t PlaceIconFrames(WaitIconAnimation* record) {
  int32_t count = 0;
  for (Sprite** f = record->frames; f && *f; ++f, ++count) {
    Sprite* s = *f;
    s->x = record->iconX;
    s->y = record->iconY;
    const int32_t w = s->image ? s->image->width : 0;
    const int32_t h = s->image ? s->image->height : 0;
    ClipRect* clips = gIconClips[s];
    clips[0] = ClipRect{record->iconX * 3, record->iconY, w * 3, h};
    clips[1] = ClipRect{record->iconX * 4, record->iconY, w * 4, h};
    s->canvasRect = &clips[0];
    s->clipRect = &clips[1];
    if (s->geometry) TransformSprite(s->geometry, nullptr, 600, record->iconX, record->iconY);
  }
  return count;
}

// Starts the record over on the list of set (3 for 255), at the given alpha.
void StartIconRecord(WaitIconAnimation* record, int set, int32_t alpha, Sprite** frames) {
  record->alpha = alpha;
  record->frameCount = 0;
  record->frameCounter = 0;
  record->lastFrameIndex = -1;
  record->set = set == 255 ? WaitIconAuto : set;
  record->frames = frames;
  record->frameCount = PlaceIconFrames(record);
}

// The sprite of the current frame, or null.
Sprite* CurrentIconFrame(const WaitIconAnimation* record) {
  if (!record->frames) return nullptr;
  const int32_t index = static_cast<int32_t>(record->frameCounter >> 16);
  return index >= 0 && index < record->frameCount ? record->frames[index] : nullptr;
}

// Releases the installed frames and movie; true when there was something.
bool ReleaseExpressSkip() {
  ExpressSkipCounter = 0;
  bool released = false;
  Sprite* movieSprite = ExpressSkipMovie ? ExpressSkipMovie->sprite : nullptr;
  for (int i = 0; i < ExpressSkipFrameCount; ++i) {
    Sprite*& frame = ExpressSkipFrames[i];
    // The movie's own sprite goes with the movie.
    if (frame && frame != movieSprite && frame->release) frame->release(&frame);
    if (frame) released = true;
    frame = nullptr;
  }
  ExpressSkipFrameCount = 0;
  if (ExpressSkipMovie) {
    released = true;
    if (ExpressSkipMovie->Destroy) ExpressSkipMovie->Destroy(&ExpressSkipMovie);
    ExpressSkipMovie = nullptr;
  }
  return released;
}

}  // namespace

int ExpressSkipShown() { return ExpressSkipFrameCount > 0 ? 1 : 0; }

int SetExpressSkipImages(Sprite** frames, MoviePlayer* movie) {
  // Counted as they are released, so a frame released without its release operation counts.
  const bool hadFrames = ExpressSkipFrameCount > 0 || ExpressSkipMovie;
  ReleaseExpressSkip();
  if (!frames && !movie) {
    MarkWholeScreenDirty();
    FrameDrawn = 1;
    if (hadFrames) {
      // The scene comes back at once, not at the next change.
      PresentFunctions.ClearBackBuffer();
      PresentFrame(0);
    }
    MarkWholeScreenDirty();
    return 0;
  }
  if (movie) {
    ExpressSkipMovie = movie;
    if (movie->sprite) ExpressSkipFrames[ExpressSkipFrameCount++] = movie->sprite;
  } else {
    while (ExpressSkipFrameCount < kExpressSkipFrameLimit && frames[ExpressSkipFrameCount]) {
      ExpressSkipFrames[ExpressSkipFrameCount] = frames[ExpressSkipFrameCount];
      ++ExpressSkipFrameCount;
    }
  }
  for (int i = 0; i < ExpressSkipFrameCount; ++i) {
    Sprite* s = ExpressSkipFrames[i];
    s->x = s->y = 0;
    s->canvasRect = &RootCanvas.screenClip3;
    s->clipRect = &RootCanvas.screenClip4;
    if (s->geometry) TransformSprite(s->geometry, nullptr, 600, 0, 0);
  }
  MarkWholeScreenDirty();
  return 1;
}

int DrawExpressSkipFrame() {
  if (!ExpressSkipShown()) return 0;
  if (MoviePlayer* movie = ExpressSkipMovie) {
    UpdateMovieFrame(movie, movie->renderer);
    if (movie->renderer && movie->renderer->newFrame.exchange(0)) MarkWholeScreenDirty();
  }
  const uint32_t index = ExpressSkipCounter >> 16;
  Sprite* frame = ExpressSkipFrames[index < static_cast<uint32_t>(ExpressSkipFrameCount) ? index : 0];
  if (!frame) return 0;
  frame->alpha = 255;
  DrawTexture(frame, nullptr, nullptr, nullptr);
  FrameDrawn = 1;
  PresentDirtyArea(0);
  return 1;
}

void ResetRenderFrameForTests() {
  ReleaseExpressSkip();
  for (WaitIconAnimation& record : WaitIconAnimations) record = WaitIconAnimation{};
}

int SetWaitIconMode(int set) {
  WaitIconAnimation* record = ShownWaitIconAnimation();
  if (Sprite* current = CurrentIconFrame(record)) InvalidateSprite(current);
  if (set == 0) {
    record->set = 0;
    record->frames = nullptr;
    return 1;
  }
  StartIconRecord(record, set, 255, IconList(set == 255 ? WaitIconAuto : set));
  return 1;
}

int RestartWaitIcon(int set) {
  WaitIconAnimation* record = &WaitIconAnimations[0];
  if (record->set != set && set != 255) return 1;
  StartIconRecord(record, set, set == 255 ? 0 : 255, IconList(set == 255 ? WaitIconAuto : set));
  if (record->frames && record->frames[0]) InvalidateSprite(record->frames[0]);
  return 1;
}

int GameSceneWaitIconSet() { return WaitIconAnimations[0].set; }

int RestartWaitIconAnimation(Sprite** frames) {
  WaitIconAnimation* record = &WaitIconAnimations[0];
  StartIconRecord(record, record->set, 255, frames);
  if (frames && frames[0]) InvalidateSprite(frames[0]);
  return 1;
}

WaitIconAnimation* ShownWaitIconAnimation() {
  return &WaitIconAnimations[gSystem.EngineState.load() == StateSystemScreen ? 1 : 0];
}

int DrawWaitIconFrame(WaitIconAnimation* record) {
  if (!record || gSystem.TextErased.load() || gSystem.TextIconDisable.load()) return 0;
  Sprite* sprite = CurrentIconFrame(record);
  if (!sprite) return 0;
  sprite->alpha = static_cast<uint8_t>(record->alpha);
  DrawTexture(sprite, nullptr, nullptr, nullptr);
  return 1;
}

int AdvanceWaitIconFrame(WaitIconAnimation* record) {
  if (!record || gSystem.TextErased.load() || ExpressSkipShown() || !record->frames) return 0;
  const int32_t index = static_cast<int32_t>(record->frameCounter >> 16);
  const int changed = index != record->lastFrameIndex ? 1 : 0;
  if (changed) InvalidateSprite(CurrentIconFrame(record));
  record->lastFrameIndex = index;
  record->frameCounter += record->frameStep;
  if (static_cast<int32_t>(record->frameCounter >> 16) >= record->frameCount) record->frameCounter = 0;
  return changed;
}

int UpdateObjectsFrame(int takeLock) {
  if (takeLock) {
    if (gSystem.QuitFlag.load() || !LockScene()) return 0;
    if (!FrameMayRun()) {
      UnlockScene();
      return 0;
    }
  }
  // Under SceneLock in both modes: script threads switch the icon records under it.
  AdvanceWaitIconFrame(ShownWaitIconAnimation());
  SortRenderList(0);
  RenderList* list = ShownRenderList();
  for (RenderListNode* node = list->head.next; node && node->object; node = node->next) {
    if (!node->object->updateExempt) UpdateObject(node->object);
  }
  SecondPass(list);
  if (takeLock) {
    UnlockScene();
    // Skip mode redraws the whole screen for any change.
    if (!IsEmpty(ReadDirtyRect())) MarkWholeScreenDirty();
  }
  return 1;
}

FrameEnd DrawObjectsFrame(int skip) {
  if (IsEmpty(ReadDirtyRect())) return FrameEnd::Idle;
  if (skip && !LockScene()) return FrameEnd::Nothing;
  if (ExpressSkipShown()) {
    // The frames stand in for the scene.
    DrawExpressSkipFrame();
    if (skip) UnlockScene();
    return skip ? FrameEnd::Nothing : FrameEnd::Paced;
  }
  DirtyRectRecord dirty = ReadDirtyRect();
  const DirtyRectRecord before = dirty;
  int clear = 0;
  RenderListNode* start = FindDrawStart(&clear, &dirty);
  if (!start || !start->object) {
    if (skip) UnlockScene();
    // The DirtyRect stays for a later frame; the wait keeps the loop from spinning on it.
    return FrameEnd::Idle;
  }
  if (clear && !skip) PresentFunctions.ClearBackBuffer();
  // The rows the partial covers took are left out of the drawing below them.
  ShiftDirtyRows(dirty.top - before.top, dirty.bottom - before.bottom);
  for (RenderListNode* node = start; node; node = node->next) {
    SceneObject* o = node->object;
    if (!o) continue;
    if (o->occlusion[0] || o->occlusion[1]) ShiftDirtyRows(-o->occlusion[0], o->occlusion[1]);
    CallObjectCallback(o->drawCallback, o);
  }
  if (skip) {
    UnlockScene();
  } else {
    DrawWaitIconFrame(ShownWaitIconAnimation());
  }
  PresentDirtyArea(0);
  return skip ? FrameEnd::Nothing : FrameEnd::Paced;
}

void FinishFrame(FrameEnd end, int skip) {
  switch (end) {
    case FrameEnd::Paced:
      PaceFrame();
      return;
    case FrameEnd::Idle: {
      const uint32_t interval = static_cast<uint32_t>(CurrentFrameInterval());
      // Skip mode runs 32 times faster, yet never spins.
      const uint32_t wait = skip ? (interval / 32 > 1 ? interval / 32 : 1) : interval;
      WaitFrameTime(wait);
      LastFrameTime.store(plat::NowMs());
      return;
    }
    case FrameEnd::Nothing: return;
  }
}

void RenderObjectsFrame() {
  const int skip = gSystem.SkipMode.load() ? 1 : 0;
  FrameEnd end = FrameEnd::Idle;
  if (skip) {
    end = UpdateObjectsFrame(1) ? DrawObjectsFrame(1) : FrameEnd::Idle;
  } else {
    SceneLockScope scene;
    // Not held only at quit: the idle wait below ends at once then.
    if (scene.held() && FrameMayRun()) {
      UpdateObjectsFrame(0);
      end = DrawObjectsFrame(0);
    }
  }
  FinishFrame(end, skip);
}

uint32_t RenderThreadProc(void*) {
  plat::SetCurrentThreadName("render");
  if (!WaitForRenderRun(plat::kInfinite)) return 0;
  ResumeObjectTimers(0);
  MarkWholeScreenDirty();
  while (ObjectSystemRunning.load() && IsRunningState(gSystem.EngineState.load()) && !gSystem.QuitFlag.load()) {
    ApplyRenderThreadPriority();
    if (!IsRenderRunning()) {
      // While paused the clocks are restamped at least every 1.5 s, so no animation counts
      // the pause.
      WaitForRenderRun(1500);
      ResumeObjectTimers(0);
      continue;
    }
    if (VideoLocked.load() || RenderPaused.load()) {
      // The picture is held still: nothing to draw, and nothing to spin on either.
      FinishFrame(FrameEnd::Idle, 0);
      continue;
    }
    RenderObjectsFrame();
  }
  return 0;
}
