// Stand-ins for what the scene system calls before the render thread's frame and the buttons
// exist: a render thread that keeps the pause protocol (it waits for the first resume,
// restamps the clocks while paused and ends at the stop) but draws no frame, and a hover end
// that changes nothing but the state the caller sets.
#include "foundation/engine_wait.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "scene/scene_services.h"
#include "scene/scene_system.h"

uint32_t IdleRenderThread(void*) {
  plat::SetCurrentThreadName("render");
  if (!WaitForRenderRun(plat::kInfinite)) return 0;
  ResumeObjectTimers(0);
  InvalidateScreenRect(0, 0, 800, 600);
  while (ObjectSystemRunning.load() && IsRunningState(gSystem.EngineState.load()) && !gSystem.QuitFlag.load()) {
    ApplyRenderThreadPriority();
    if (!IsRenderRunning()) {
      // While paused the clocks are restamped at least every 1.5 s, so no animation counts
      // the pause.
      WaitForRenderRun(1500);
      ResumeObjectTimers(0);
      continue;
    }
    WaitEngineEvents(WaitQuit | WaitStateChanged, nullptr, static_cast<uint32_t>(CurrentFrameInterval()));
  }
  return 0;
}

int ButtonHoverOut(SceneObject*) { return 1; }
