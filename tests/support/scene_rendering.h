// The scene system as a running game shows it to the foundation and the script engine,
// without starting it: the object system runs and rendering is resumed or paused. No render
// thread runs; the run event is the test's own. Frames presented meanwhile (a freeze for the
// system screen presents one) are not paced, so a test on the fake clock does not wait for it.
#pragma once

#include "foundation/engine_wait.h"
#include "graphics/presenter.h"
#include "platform/event.h"
#include "scene/scene_services.h"
#include "scene/scene_system.h"

inline uint32_t UnpacedFrame(uint32_t, plat::Event*, uint32_t) { return WaitTimedOut; }

inline plat::Event* TestRenderRunEvent() {
  static plat::Event* event = plat::CreateEvent(false);
  return event;
}

// running: IsRenderRunning gives 1; paused: the object system runs, rendering is paused.
inline void ShowSceneRendering(bool running) {
  plat::Event* event = TestRenderRunEvent();
  if (running) {
    plat::SetEvent(event);
  } else {
    plat::ResetEvent(event);
  }
  RenderPaused = running ? 0 : 1;
  RenderRunEvent = event;
  ObjectSystemRunning = 1;
  SetPaceWaitForTests(UnpacedFrame);
}

inline void HideSceneRendering() {
  ObjectSystemRunning = 0;
  RenderPaused = 0;
  RenderRunEvent = nullptr;
  SetPaceWaitForTests(nullptr);
}
