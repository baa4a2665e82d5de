// The scene system's own state: its start and stop, the render thread with the event that
// lets it draw, the render pause, dirty marking and the two full redraws. The calls other
// subsystems use are declared in scene_services.h (the pause, the words) and object_system.h
// (start and stop); this header adds what the scene itself and its tests need.
//
// Threads and locks: StartObjectSystem and StopObjectSystem run on the main thread. The words
// are atomics: each is written by one thread at a time and read by every thread as a hint
// that is read again at the next frame. RenderRunEvent is set and reset under SceneLock, so
// the render thread sees a pause between frames, never within one. MarkObjectDirty,
// RedrawFullScreen and RedrawAllObjects run with SceneLock held; EndAllButtonHovers takes it.
//
// The gone state: the run event, like the tree gates and the input events, is made once and
// kept for the whole run. A stop unpublishes it and leaves it set, so every thread that waits
// on it, or is about to, wakes and finds the scene system stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/locks.h"

namespace plat {
struct Event;
}
struct SceneObject;

extern std::atomic<uint32_t> ObjectSystemStarted;  // 1 from a successful start until the stop
// Set while the render thread may draw; null while the scene system is stopped.
extern std::atomic<plat::Event*> RenderRunEvent;
// 1 after a stop gave up on a render thread that did not end: it is left to end on its own,
// nothing it may touch is freed, and no new start is made until it has ended.
extern std::atomic<uint32_t> RenderThreadLeftOver;

// The render thread's procedure; null restores the scene's own. Tests put a thread of their
// own in its place before StartObjectSystem.
void SetRenderThreadProcedure(ThreadProcedure procedure);
// The render thread's wait for rendering to run, at most timeoutMs: 1 when the run event is
// set and the scene system still runs, else 0 (time-out, stop or quit).
int WaitForRenderRun(uint32_t timeoutMs);
// Called by the render thread between frames: applies the priority SetRenderThreadPriority
// asked for, when it changed.
void ApplyRenderThreadPriority();

// Ends every hover of the shown scene: each hovered button is left (state 0x100), the pointer
// becomes the arrow and HoverButton is cleared.
void EndAllButtonHovers();
// The button's hover ends (its visual goes back to normal); 1.
int ButtonHoverOut(SceneObject* button);

// Draws the shown scene from its topmost full cover up into a cleared back buffer and presents
// it, so that a resume or an emptied scene shows at once. Nothing while VideoLocked.
void RedrawFullScreen();
// Draws the whole shown scene into a cleared back buffer (Hideable objects left out with
// skipHideable), with the whole screen marked dirty; presents nothing. 1.
int RedrawAllObjects(int skipHideable);
