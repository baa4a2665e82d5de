// Render workers and sprite drawing: the DirtyRect is cut into RenderWorkerCount vertical
// strips of (nearly) equal width, each drawn by one worker with the sprite's blend routine,
// while the calling thread waits; one thread draws everything when there is one worker, the
// sprite has canvas clip spans, the rectangle is under 4 columns wide, or the workers have
// once failed to answer in time.
#include "graphics/render_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "platform/event.h"
#include "platform/thread.h"

RenderWorkerSlot RenderWorkerSlots[kRenderWorkerSlots];

namespace {

using Clock = std::chrono::steady_clock;
// A wait on a slot wakes at least this often to look at QuitFlag.
constexpr auto kQuitPoll = std::chrono::milliseconds(20);

std::atomic<RenderJobHook> gJobHook{nullptr};
int gRunningWorkers = 0;  // start and stop thread only

bool Quitting() { return gSystem.QuitFlag.load() != 0; }

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Takes the slot's lock, spinning a little first: the other side holds it only for a few
// stores, and sleeping on it would cost more than the job.
void Acquire(std::unique_lock<std::mutex>& held) {
  for (int i = 0; i < 4096; ++i) {
    if (held.try_lock()) return;
    CpuRelax();
  }
  held.lock();
}

// Spins until ready() holds, for at most kRenderWorkerSpinUs or until the deadline.
template <class Ready>
bool SpinUntil(Ready ready, Clock::time_point deadline = Clock::time_point::max()) {
  const auto end = std::min(deadline, Clock::now() + std::chrono::microseconds(kRenderWorkerSpinUs));
  for (uint32_t i = 1;; ++i) {
    if (ready()) return true;
    if ((i & 63) == 0 && Clock::now() >= end) return false;
    CpuRelax();
  }
}

uint32_t RenderWorkerProc(void* argument) {
  const int n = static_cast<int>(reinterpret_cast<intptr_t>(argument));
  RenderWorkerLoop(n);
  return 0xD001 + static_cast<uint32_t>(n);
}

int RunJob(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, const DrawRect* rect) {
  if (transition) return sprite->drawMasked ? sprite->drawMasked(sprite, mask, transition, rect) : 0;
  const SpriteBlendRoutine routine = sprite->alpha == 255 ? sprite->drawOpaque : sprite->drawAlpha;
  return routine ? routine(sprite, mask, rect) : 0;
}

void ClearJob(RenderWorkerSlot& slot) {
  slot.jobSprite = nullptr;
  slot.jobMask = nullptr;
  slot.jobTransition = nullptr;
  slot.jobReady = 0;
}

// Waits, holding the slot's lock, until the slot is no longer busy (and has no job waiting),
// the deadline passes or the game quits. True when the slot is idle.
bool WaitIdle(RenderWorkerSlot& slot, std::unique_lock<std::mutex>& held, Clock::time_point deadline) {
  if (slot.busy || slot.jobReady) {
    held.unlock();
    SpinUntil([&] { return !slot.busy.load() && !slot.jobReady.load(); }, deadline);
    Acquire(held);
  }
  while (slot.busy || slot.jobReady) {
    if (Quitting()) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    slot.done.wait_for(held, std::min<Clock::duration>(deadline - now, kQuitPoll));
  }
  return true;
}

void LowerToOneWorker() { gSystem.RenderWorkerCount.store(1); }

// Draws the sprite into its destination pixels over the current DirtyRect; transition set:
// with drawMasked.
int DrawSprite(Sprite* sprite, MaskComponent* mask, TweenSlot* transition) {
  const DirtyRectRecord dirty = ReadDirtyRect();
  DrawRect r{dirty.left, dirty.top, dirty.right, dirty.bottom};
  const int workers = std::min<int>(static_cast<int>(gSystem.RenderWorkerCount.load()), gRunningWorkers);
  DrawRect first;
  if (workers <= 1 || (sprite->geometry && sprite->geometry->clipSpans) || r.right - r.left < 4 ||
      !RenderStrip(sprite, r, workers, 0, &first)) {
    return RunJob(sprite, mask, transition, &r);
  }

  // Workers still busy with an earlier draw (one the game's quit cut short) get 100 ms.
  const auto busyDeadline = Clock::now() + std::chrono::milliseconds(kRenderWorkerBusyWaitMs);
  for (int k = 0; k < workers; ++k) {
    RenderWorkerSlot& slot = RenderWorkerSlots[k];
    std::unique_lock<std::mutex> held(slot.lock, std::defer_lock);
    Acquire(held);
    if (!WaitIdle(slot, held, busyDeadline)) {
      held.unlock();
      LowerToOneWorker();
      const DirtyRectRecord again = ReadDirtyRect();
      r = DrawRect{again.left, again.top, again.right, again.bottom};
      return RunJob(sprite, mask, transition, &r);
    }
  }

  for (int k = 0; k < workers; ++k) {
    RenderWorkerSlot& slot = RenderWorkerSlots[k];
    std::unique_lock<std::mutex> held(slot.lock, std::defer_lock);
    Acquire(held);
    slot.result = 0;
    slot.jobSprite = sprite;
    slot.jobMask = mask;
    slot.jobTransition = transition;
    RenderStrip(sprite, r, workers, k, &slot.jobRect);
    slot.jobReady = 1;
    slot.wake.notify_one();
  }

  // The caller owns the destination again only once every strip is done: after the 1,000 ms
  // limit drawing turns to one thread, but this draw still waits for its late strips (a
  // quit ends the wait).
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRenderWorkerDoneWaitMs);
  int result = 0;
  for (int k = 0; k < workers; ++k) {
    RenderWorkerSlot& slot = RenderWorkerSlots[k];
    std::unique_lock<std::mutex> held(slot.lock, std::defer_lock);
    Acquire(held);
    if (!WaitIdle(slot, held, deadline)) {
      LowerToOneWorker();
      WaitIdle(slot, held, Clock::time_point::max());
    }
    result |= slot.result;
  }
  return result;
}

int DrawWithDestination(Sprite* sprite, MaskComponent* mask, TweenSlot* transition) {
  if (!sprite || sprite->alpha == 0) return 0;
  if (sprite->renderTarget) {
    if (!sprite->renderTarget->pixels) return 0;
    sprite->destPixels = reinterpret_cast<uint32_t*>(sprite->renderTarget->pixels);
    return DrawSprite(sprite, mask, transition);
  }
  FrameDrawn.store(1);
  uint32_t* pixels = nullptr;
  if (!PresentFunctions.GetBackBuffer || !PresentFunctions.GetBackBuffer(nullptr, nullptr, &pixels) || !pixels) {
    return 0;
  }
  sprite->destPixels = pixels;
  const int result = DrawSprite(sprite, mask, transition);
  if (PresentFunctions.ReleaseBackBuffer) PresentFunctions.ReleaseBackBuffer();
  return result;
}

}  // namespace

bool RenderStrip(const Sprite* sprite, const DrawRect& d, int n, int k, DrawRect* strip) {
  int64_t left = d.left, right = d.right;
  if (const SpriteGeometry* g = sprite ? sprite->geometry : nullptr) {
    int32_t reachLeft = INT32_MAX, reachRight = INT32_MIN;
    for (int y = std::max(d.top, 0); y <= std::min(d.bottom, kSpanRows - 1); ++y) {
      if (g->spanWidth[y] == 0) continue;
      reachLeft = std::min<int32_t>(reachLeft, g->edges[y].left);
      reachRight = std::max<int32_t>(reachRight, g->edges[y].right);
    }
    left = std::max<int64_t>(left, reachLeft);
    right = std::min<int64_t>(right, reachRight);
  }
  if (right - left < 4 || n < 1) return false;
  int64_t w = right - left;
  if (w & 1) ++w;
  *strip = DrawRect{static_cast<int32_t>(left + k * w / n), d.top, static_cast<int32_t>(left + (k + 1) * w / n),
                    d.bottom};
  return true;
}

void RenderWorkerLoop(int n) {
  RenderWorkerSlot& slot = RenderWorkerSlots[n];
  for (;;) {
    SpinUntil([&] { return slot.jobReady.load() || slot.stop.load() || Quitting(); });
    std::unique_lock<std::mutex> held(slot.lock, std::defer_lock);
    Acquire(held);
    while (!slot.jobReady && !slot.stop && !Quitting()) slot.wake.wait_for(held, kQuitPoll);
    if (slot.stop || Quitting()) break;
    Sprite* sprite = slot.jobSprite;
    MaskComponent* mask = slot.jobMask;
    TweenSlot* transition = slot.jobTransition;
    const DrawRect rect = slot.jobRect;
    slot.busy = 1;  // before the job is taken, so the slot never looks idle in between
    ClearJob(slot);
    held.unlock();
    if (const RenderJobHook hook = gJobHook.load()) hook(n);
    const int result = sprite ? RunJob(sprite, mask, transition, &rect) : 0;
    Acquire(held);
    slot.result = result;
    slot.busy = 0;
    slot.done.notify_all();
  }
  // A job handed over as the game quits is dropped; the dispatcher stops waiting at the quit.
  std::lock_guard<std::mutex> held(slot.lock);
  ClearJob(slot);
  slot.done.notify_all();
}

int RunningRenderWorkers() { return gRunningWorkers; }

void SetRenderJobHookForTests(RenderJobHook hook) { gJobHook.store(hook); }

int InitRenderWorkers() {
  if (gRunningWorkers > 0) StopRenderWorkers();
  FillAlphaTable();
  for (RenderWorkerSlot& slot : RenderWorkerSlots) {
    std::lock_guard<std::mutex> held(slot.lock);
    slot.stop = 0;
    slot.busy = 0;
    slot.result = 0;
    slot.thread = kNoThread;
    slot.jobRect = DrawRect{};
    ClearJob(slot);
  }
  const uint32_t count = gSystem.RenderWorkerCount.load();
  if (count <= 1) return 1;
  // Priority and processor pinning are left to the system's scheduler.
  const int workers = static_cast<int>(std::min<uint32_t>(count, kRenderWorkerSlots));
  for (int n = 0; n < workers; ++n) {
    const ThreadHandle handle =
        StartThread(RenderWorkerProc, reinterpret_cast<void*>(static_cast<intptr_t>(n)), 1);
    if (!handle) {
      StopRenderWorkers();
      return 0;
    }
    RenderWorkerSlots[n].thread = handle;
    gRunningWorkers = n + 1;
  }
  return 1;
}

int StopRenderWorkers() {
  for (RenderWorkerSlot& slot : RenderWorkerSlots) {
    std::lock_guard<std::mutex> held(slot.lock);
    slot.stop = 1;
    slot.wake.notify_all();
  }
  for (RenderWorkerSlot& slot : RenderWorkerSlots) {
    ThreadHandle handle;
    {
      std::lock_guard<std::mutex> held(slot.lock);
      handle = slot.thread;
      slot.thread = kNoThread;
    }
    if (!handle) continue;
    // A worker is never killed: it leaves at its next look at stop. One that is still in a
    // job past the limit keeps its registry record until it ends (RemoveThread).
    if (const std::shared_ptr<plat::Event> ended = ThreadEndEvent(handle)) {
      plat::WaitForEvent(ended.get(), kRenderWorkerStopWaitMs, false);
    }
    RemoveThread(handle);
  }
  for (RenderWorkerSlot& slot : RenderWorkerSlots) {
    std::lock_guard<std::mutex> held(slot.lock);
    ClearJob(slot);
  }
  gRunningWorkers = 0;
  return 1;
}

int DrawTexture(Sprite* sprite, MaskComponent* mask, TweenSlot*, EffectState*) {
  return DrawWithDestination(sprite, mask, nullptr);
}

int DrawTextureMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, EffectState*) {
  // Without a transition slot the masked routine has nothing to draw from.
  if (!transition) return 0;
  return DrawWithDestination(sprite, mask, transition);
}
