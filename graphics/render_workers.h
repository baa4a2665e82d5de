// Render workers: the threads that draw vertical strips of the DirtyRect for DrawTexture and
// DrawTextureMasked (graphics_services.h) while the drawing thread waits.
//
// Threads: InitRenderWorkers and StopRenderWorkers run on the thread that starts and ends a
// game; drawing runs under SceneLock, one draw at a time. Each slot has a mutex and a
// condition variable; the dispatcher hands a job over under the slot's mutex and waits there
// until the worker reports it done. Draws come in bursts of a frame's sprites, each a short
// job, so both sides spin briefly on the slot's flags before they sleep on the condition.
// The workers are registry threads (foundation/locks.h) and stop only cooperatively: StopRenderWorkers asks them to leave and joins them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/locks.h"
#include "graphics/blend.h"

struct MaskComponent;
struct Sprite;
struct TweenSlot;

constexpr int kRenderWorkerSlots = 4;
// The busy wait before a draw and the wait for a dispatched draw (ms): missing either turns
// drawing to the calling thread for good.
constexpr uint32_t kRenderWorkerBusyWaitMs = 100;
constexpr uint32_t kRenderWorkerDoneWaitMs = 1000;
// How long StopRenderWorkers waits for a worker to leave (ms).
constexpr uint32_t kRenderWorkerStopWaitMs = 10000;
// How long a worker or the dispatcher spins for the other before it sleeps (microseconds).
constexpr uint32_t kRenderWorkerSpinUs = 300;

struct RenderWorkerSlot {
  std::mutex lock;
  std::condition_variable wake;  // a job is ready, or stop
  std::condition_variable done;  // the job is finished
  // Written under the lock; the three flags are also read without it while a side spins
  // for the other before it sleeps.
  std::atomic<int32_t> stop{0};
  std::atomic<int32_t> busy{0};
  std::atomic<int32_t> jobReady{0};  // set by the dispatcher, cleared by the worker as it takes the job
  int32_t result = 0;
  ThreadHandle thread;
  Sprite* jobSprite = nullptr;  // null: no job
  MaskComponent* jobMask = nullptr;
  TweenSlot* jobTransition = nullptr;  // set: drawMasked
  DrawRect jobRect;  // the slot's own copy of the strip, valid however late the worker is
};
extern RenderWorkerSlot RenderWorkerSlots[kRenderWorkerSlots];

// The worker loop of slot n (0-based) on its own thread; returns when asked to stop or when
// the game quits.
void RenderWorkerLoop(int n);
// Strip k of n (0-based) of a draw of the sprite over the DirtyRect d: the columns of d that
// the sprite's span rows reach, the width made even, strip k = [l + k w / n, l + (k + 1) w / n).
// Columns outside that reach have nothing of the sprite to draw, so no strip is spent on them.
// False when the reach is under 4 columns wide (one thread draws d then).
bool RenderStrip(const Sprite* sprite, const DrawRect& d, int n, int k, DrawRect* strip);
// How many workers run (0 when drawing stays on the calling thread).
int RunningRenderWorkers();

// Tests: called on a worker with its slot number just before it runs a job (null: none).
using RenderJobHook = void (*)(int slot);
void SetRenderJobHookForTests(RenderJobHook hook);
