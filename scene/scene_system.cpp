// The scene system's start and stop, the render pause and the redraws.
//
// The stop is cooperative: it clears ObjectSystemRunning, sets the run event and keeps
// setting StateChangedEvent, so that every wait of the render thread ends, and then waits for
// the thread within a bound. A thread that is still running after that is never killed (it may
// hold SceneLock or be inside a draw): it is flagged, reported, and the stop frees nothing it
// may touch; the events it may wait on are kept for the whole run anyway.
#include "scene/scene_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/cpu_image.h"
#include "foundation/cursor.h"
#include "foundation/image_capture_hooks.h"
#include "foundation/input_events.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "graphics/sprite.h"
#include "graphics/sprite_geometry.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "scene/object_callbacks.h"
#include "scene/object_streams.h"
#include "scene/object_system.h"
#include "scene/object_tree.h"
#include "scene/render_frame.h"
#include "scene/scene_frame.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"

std::atomic<uint32_t> ObjectSystemRunning{0};
std::atomic<uint32_t> RenderPaused{0};
std::atomic<uint32_t> VideoLocked{0};
std::atomic<uint32_t> ObjectSystemStarted{0};
std::atomic<ThreadHandle> RenderThreadHandle{kNoThread};
std::atomic<plat::Event*> RenderRunEvent{nullptr};
std::atomic<uint32_t> RenderThreadLeftOver{0};

namespace {

constexpr uint32_t kStopWakeMs = 5000;   // the stop keeps waking the render thread this long
constexpr uint32_t kStopWaitMs = 1500;   // then waits twice this long for it to end
constexpr uint32_t kButtonHover = 16;
constexpr uint32_t kButtonLeft = 0x100;

std::atomic<ThreadProcedure> gRenderProcedure{nullptr};
// The run event behind RenderRunEvent, made on first use and never destroyed.
std::atomic<plat::Event*> gKeptRunEvent{nullptr};
// The end of a render thread a stop gave up on; the next start waits for nothing but refuses
// while it has not ended.
std::shared_ptr<plat::Event> gLeftOverEnd;
// What SetRenderThreadPriority asks for (1 low, 0 normal) and what the thread applied
// (-1: nothing yet).
std::atomic<int> gPriorityWish{0};
thread_local int tPriorityApplied = -1;

plat::Event* KeptRunEvent() {
  plat::Event* event = gKeptRunEvent.load();
  if (event) return event;
  plat::Event* made = plat::CreateEvent(false);
  if (gKeptRunEvent.compare_exchange_strong(event, made)) return made;
  plat::DestroyEvent(made);  // another thread made it first; nobody has seen ours
  return event;
}

void SetUpRootCanvas() {
  RootCanvas = CanvasRecord{};
  RootCanvas.bounds = RootCanvas.clip = RootCanvas.screenClip = ClipRect{0, 0, 800, 600};
  RootCanvas.screenClip3 = ClipRect{0, 0, 2400, 600};
  RootCanvas.screenClip4 = ClipRect{0, 0, 3200, 600};
  InitSpriteGeometry(&RootCanvas.geometry, 800, 600);
}

// The stop runs on the main thread, and a render thread that presents hands its picture to the
// main thread and blocks until it is answered: every wait of the stop answers those sends, so
// the thread can finish its frame and see the stop.
void AnswerPresents() {
  plat::WindowMessage unused;
  plat::PeekMessage(&unused, false);
}

bool RenderThreadAlive(ThreadHandle handle) {
  const std::shared_ptr<plat::Event> ended = ThreadEndEvent(handle);
  return ended && !plat::IsEventSet(ended.get());
}

// Waits up to ms for the thread to end; true when it has.
bool WaitRenderThreadEnd(ThreadHandle handle, uint32_t ms) {
  const std::shared_ptr<plat::Event> ended = ThreadEndEvent(handle);
  if (!ended) return true;
  const uint32_t start = plat::NowMs();
  while (!plat::IsEventSet(ended.get()) && plat::NowMs() - start < ms) {
    AnswerPresents();
    plat::WaitForEvent(ended.get(), 10, /*endOnQuit=*/false);
  }
  return plat::IsEventSet(ended.get());
}

// The stop's bounded, cooperative end of the render thread: true when it ended.
bool EndRenderThread(ThreadHandle handle) {
  const uint32_t start = plat::NowMs();
  SignalAllLocks();
  plat::SetEvent(gSystem.StateChangedEvent);
  // Every wait of the render thread ends on a state change or on the run event: keep both
  // coming for a while, so that no wait it begins meanwhile lasts.
  while (RenderThreadAlive(handle) && plat::NowMs() - start < kStopWakeMs) {
    AnswerPresents();
    plat::SleepMs(10);
    plat::SetEvent(KeptRunEvent());
    plat::SetEvent(gSystem.StateChangedEvent);
  }
  SignalAllLocks();
  if (WaitRenderThreadEnd(handle, kStopWaitMs)) return true;
  SignalAllLocks();
  return WaitRenderThreadEnd(handle, kStopWaitMs);
}

bool IsEmptyRect(const DirtyRectRecord& r) { return r.right <= r.left || r.bottom < r.top; }

// The box of the sprite's projected corners, as InvalidateSprite adds it.
bool SpriteBox(const Sprite* s, DirtyRectRecord* box) {
  if (!s || !s->geometry || s->geometry->vertexCount <= 0) return false;
  const SpriteGeometry& g = *s->geometry;
  const int n = g.vertexCount < 4 ? g.vertexCount : 4;
  DirtyRectRecord b{g.screenX[0], g.screenY[0], g.screenX[0], g.screenY[0]};
  for (int i = 1; i < n; ++i) {
    if (g.screenX[i] < b.left) b.left = g.screenX[i];
    if (g.screenX[i] > b.right) b.right = g.screenX[i];
    if (g.screenY[i] < b.top) b.top = g.screenY[i];
    if (g.screenY[i] > b.bottom) b.bottom = g.screenY[i];
  }
  *box = b;
  return true;
}

// Whether a change of the object could show: it comes at or after the node drawing would
// start at if both the present dirty area and the object's own area were redrawn.
bool ObjectShows(SceneObject* object) {
  DirtyRectRecord area = ReadDirtyRect();
  DirtyRectRecord box;
  if (!SpriteBox(object->sprite, &box)) return true;
  if (IsEmptyRect(area)) {
    area = box;
  } else {
    area.left = std::min(area.left, box.left);
    area.top = std::min(area.top, box.top);
    area.right = std::max(area.right, box.right);
    area.bottom = std::max(area.bottom, box.bottom);
  }
  RenderListNode* start = FindCoverStart(area);
  if (!start) return true;  // no search possible: mark rather than lose a change
  for (RenderListNode* n = start; n; n = n->next) {
    if (n->object == object) return true;
  }
  return false;
}

void DrawFrom(RenderListNode* start, bool skipHideable) {
  for (RenderListNode* n = start; n; n = n->next) {
    if (gSystem.QuitFlag.load()) return;
    SceneObject* o = n->object;
    if (!o || !o->drawCallback) continue;
    if (skipHideable && o->hideable) continue;
    o->drawCallback(o);
  }
}

}  // namespace

void SetRenderThreadProcedure(ThreadProcedure procedure) { gRenderProcedure.store(procedure); }

int StartObjectSystem() {
  if (ObjectSystemStarted.load()) StopObjectSystem();
  if (RenderThreadLeftOver.load()) {
    // The last run's render thread may still use the tree and the frames the start clears.
    if (gLeftOverEnd && !plat::IsEventSet(gLeftOverEnd.get())) return 0;
    gLeftOverEnd.reset();
    RenderThreadLeftOver = 0;
  }
  SceneLockScope scene;
  if (!scene.held()) return 0;
  ClearObjectTree();
  SetExpressSkipImages(nullptr, nullptr);
  SetUpRootCanvas();
  for (WaitIconAnimation& icon : WaitIconAnimations) icon.frameStep = kWaitIconFrameStep;
  // The screen captures of image loading draw the scene through the scene system from now on.
  gImageCaptureHooks.redrawAllObjects = [](int skipHideable) { RedrawAllObjects(skipHideable); };
  if (!CreateInputEvents()) return 0;
  plat::Event* run = KeptRunEvent();
  plat::ResetEvent(run);
  RenderRunEvent.store(run);
  CreateTreeGates();
  ThreadProcedure procedure = gRenderProcedure.load();
  // Behind its start gate until the handle is stored, so the thread always finds it.
  const ThreadHandle thread = StartThread(procedure ? procedure : RenderThreadProc, nullptr, 0);
  if (!thread) {
    RenderRunEvent.store(nullptr);
    RemoveTreeGates();
    CloseInputEvents();
    return 0;
  }
  RenderThreadHandle.store(thread);
  gPriorityWish.store(gSystem.LowThreadPriority.load() ? 1 : 0);
  RenderPaused = 0;
  VideoLocked = 0;
  ObjectSystemRunning = 1;
  ObjectSystemStarted = 1;
  ResumeRegisteredThread(thread);
  return 1;
}

int StopObjectSystem() {
  if (!ObjectSystemStarted.load()) return 1;
  ObjectSystemRunning = 0;
  plat::SleepMs(10);
  plat::SetEvent(KeptRunEvent());  // a waiting render thread wakes and sees the stop
  const ThreadHandle thread = RenderThreadHandle.load();
  const bool ended = !thread || EndRenderThread(thread);
  if (!ended) {
    gLeftOverEnd = ThreadEndEvent(thread);
    RenderThreadLeftOver = 1;
    std::fprintf(stderr, "tvs: the render thread did not end at the scene system's stop; left to end on its own\n");
    std::fflush(stderr);
  }
  // Gone: unpublished and left set, so that late waiters do not stay.
  RemoveTreeGates();
  RenderRunEvent.store(nullptr);
  plat::SetEvent(KeptRunEvent());
  RemoveThread(thread);  // a thread still running keeps its record until it ends
  RenderThreadHandle.store(kNoThread);
  // The express-skip frames are the render thread's to draw: a thread left running keeps them.
  if (ended) {
    SceneLockScope scene;
    if (scene.held()) SetExpressSkipImages(nullptr, nullptr);
  }
  CloseInputEvents();
  gSystem.LowThreadPriority = 0;
  gPriorityWish.store(0);
  ObjectSystemStarted = 0;
  return 1;
}

int WaitForRenderRun(uint32_t timeoutMs) {
  plat::Event* run = KeptRunEvent();
  if (!plat::IsEventSet(run)) plat::WaitForEvent(run, timeoutMs);
  return ObjectSystemRunning.load() && !gSystem.QuitFlag.load() && plat::IsEventSet(run) &&
                 RenderRunEvent.load() == run
             ? 1
             : 0;
}

int SetRenderThreadPriority(int low) {
  if (!RenderThreadHandle.load()) return 0;
  gPriorityWish.store(low ? 1 : 0);
  return 1;
}

void ApplyRenderThreadPriority() {
  const int wish = gPriorityWish.load();
  if (wish == tPriorityApplied) return;
  plat::SetCurrentThreadLowPriority(wish != 0);
  tPriorityApplied = wish;
}

int IsRenderRunning() {
  plat::Event* run = RenderRunEvent.load();
  return ObjectSystemRunning.load() && run && plat::IsEventSet(run) ? 1 : 0;
}

int SetRenderPaused(int resume) {
  if (!ObjectSystemRunning.load() || gSystem.QuitFlag.load()) return 1;
  if (resume) {
    {
      SceneLockScope scene;
      if (!scene.held()) return 1;
      SetAllObjectsActive(1);
      if (!gSystem.SkipMode.load() && NeedsFullRedraw(ReadDirtyRect())) {
        InvalidateScreenRect(0, 0, 800, 600);
        RedrawFullScreen();
      }
      ResumeObjectTimers(0);
      plat::SetEvent(RenderRunEvent.load());
    }
    RenderPaused = 0;
    return 1;
  }
  RenderPaused = 1;
  {
    SceneLockScope scene;
    if (!scene.held()) return 1;
    plat::ResetEvent(RenderRunEvent.load());
  }
  if (!gSystem.SkipMode.load()) {
    // An emptied scene must not stay on screen while the pause lasts.
    SceneLockScope scene;
    if (scene.held() && !AnyObjectVisible()) {
      InvalidateScreenRect(0, 0, 800, 600);
      RedrawFullScreen();
    }
  }
  return 1;
}

void MarkObjectDirty(SceneObject* object) {
  if (!object) return;
  if (object->mask && object->drawCallback == CallMaskHook) {
    object->mask->redraw = 1;
    InvalidateSprite(object->mask->sprite);
    if (object->parent && object->parent->mask) {
      object->parent->mask->redraw = 1;
      InvalidateSprite(object->parent->mask->sprite);
    }
  }
  Sprite* s = object->sprite;
  if (s && s->alpha != 0) {
    if (std::strstr(object->name, "_rate_")) {
      if (s->image) InvalidateScreenRect(s->x, s->y, s->image->width, s->image->height);
    } else if (object->drawCallback == DrawObjectStandard || object->cube) {
      if (ObjectShows(object)) InvalidateSprite(s);
    }
    return;
  }
  if (object->canvas && object->canvas->owner == object) {
    const ClipRect& c = object->canvas->screenClip;
    InvalidateScreenRect(c.leftBytes, c.top, c.widthBytes, c.height);
  }
}

void EndAllButtonHovers() {
  {
    SceneLockScope scene;
    if (!scene.held()) return;
    RenderList* list = ShownRenderList();
    for (RenderListNode* n = list ? list->head.next : nullptr; n; n = n->next) {
      if (gSystem.QuitFlag.load()) break;
      SceneObject* o = n->object;
      if (!o || !(o->buttonState & kButtonHover)) continue;
      ButtonHoverOut(o);
      o->buttonState = kButtonLeft;
    }
  }
  ChooseCursor(plat::kCursorArrow);
  HoverButton.store(nullptr);
}

void RedrawFullScreen() {
  if (VideoLocked.load()) return;
  if (DrawExpressSkipFrame()) {  // the frames stand in for the scene while installed
    if (!gSystem.SkipMode.load()) PaceFrame();
    return;
  }
  SortRenderList(0);
  ClearCaptureImages();
  RenderListNode* start = FindDrawStart(nullptr, nullptr);
  // A scene whose last object went is shown empty rather than left on screen.
  RenderList* list = ShownRenderList();
  const bool emptied = ObjectSystemRunning.load() && list && !list->head.next;
  if (!start && !emptied) return;
  PresentFunctions.ClearBackBuffer();
  DrawFrom(start, false);
  FrameDrawn = 1;
  PresentFrame(0);
}

int RedrawAllObjects(int skipHideable) {
  if (!ObjectSystemRunning.load()) return 1;
  PresentFunctions.ClearBackBuffer();
  InvalidateScreenRect(0, 0, 800, 600);
  SortRenderList(0);
  ClearCaptureImages();
  RenderList* list = ShownRenderList();
  if (list) DrawFrom(list->head.next, skipHideable != 0);
  return 1;
}
