// The render thread's loop and the two passes of its frame.
//
// Lock rule: nothing that waits runs under SceneLock. The frame presents while it holds the
// lock (the picture must match the tree it drew) but paces, and waits out an idle frame, only
// after releasing it; otherwise a script thread that takes SceneLock between its statements
// would find it held nearly all the time.
#include "scene/render_frame.h"

#include <cstring>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/camera.h"
#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "graphics/sprite_transform.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "scene/object_callbacks.h"
#include "scene/object_deletion.h"
#include "scene/object_tree.h"
#include "scene/scene_frame.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"
#include "scene/scene_system.h"

WaitIconAnimation WaitIconAnimations[2];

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

}  // namespace

WaitIconAnimation* ShownWaitIconAnimation() {
  return &WaitIconAnimations[gSystem.EngineState.load() == StateSystemScreen ? 1 : 0];
}

int DrawWaitIconFrame(WaitIconAnimation* record) {
  if (!record || gSystem.TextErased.load() || gSystem.TextIconDisable.load() || !record->frames) return 0;
  const int32_t index = static_cast<int32_t>(record->frameCounter >> 16);
  if (index < 0 || index >= record->frameCount) return 0;
  Sprite* sprite = record->frames[index];
  if (!sprite) return 0;
  sprite->alpha = static_cast<uint8_t>(record->alpha);
  DrawTexture(sprite, nullptr, nullptr, nullptr);
  return 1;
}

int AdvanceWaitIconFrame(WaitIconAnimation* record) {
  if (!record || gSystem.TextErased.load() || ExpressSkipShown() || !record->frames) return 0;
  const int32_t index = static_cast<int32_t>(record->frameCounter >> 16);
  const int changed = index != record->lastFrameIndex ? 1 : 0;
  if (changed && index < record->frameCount) InvalidateSprite(record->frames[index]);
  record->lastFrameIndex = index;
  record->frameCounter += record->frameStep;
  if (static_cast<int32_t>(record->frameCounter >> 16) >= record->frameCount) record->frameCounter = 0;
  return changed;
}

int UpdateObjectsFrame(int takeLock) {
  AdvanceWaitIconFrame(ShownWaitIconAnimation());
  if (takeLock) {
    if (gSystem.QuitFlag.load() || !LockScene()) return 0;
    if (!FrameMayRun()) {
      UnlockScene();
      return 0;
    }
  }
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
    if (!scene.held()) return;
    if (FrameMayRun()) {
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
