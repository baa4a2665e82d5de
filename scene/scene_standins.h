// Call records of the scene stand-ins, for tests of code that calls into the scene system
// before it exists. Goes away with scene_standins.cpp.
#pragma once

#include <cstdint>

struct Sprite;

struct SceneStandinLog {
  int setRenderPausedCalls = 0;
  int lastRenderPaused = -1;  // the last argument of SetRenderPaused
  int expressSkipCalls = 0;
  int expressSkipFrames = 0;  // frames installed now
  int waitIconModeCalls = 0;
  int lastWaitIconMode = -1;
  int restartWaitIconCalls = 0;
  int lastRestartWaitIcon = -1;
  int dispatchInputCalls = 0;
  uint32_t lastDispatchInput = 0;
  int clickTextWindowsCalls = 0;
  int clickTextWindowsResult = 0;  // what ClickTextWindows answers (tests set it)
  int renderPriorityCalls = 0;
  int lastRenderPriority = -1;
  int gameSceneWaitIconSet = 0;  // what GameSceneWaitIconSet answers (tests set it)
  int restartAnimationCalls = 0;
  Sprite** lastAnimationFrames = nullptr;
};
extern SceneStandinLog gSceneStandinLog;

// Releases any express-skip frames the stand-in holds, drops every namespace and clears the
// log (tests).
void ResetSceneStandins();
