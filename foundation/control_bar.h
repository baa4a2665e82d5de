// The control bar: the optional 460 x 30 strip under the main window, its pictures (one
// sprite per item, placed on the bar) and its animation state. Loaded and released on the
// main thread at start-up and teardown; BeginWaitCursor and EndWaitCursor run on a script
// thread (the WaitKey command) and only switch the hooks and frame positions.
#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/graphics_services.h"

constexpr int32_t kControlBarWidth = 460;
constexpr int32_t kControlBarHeight = 30;
constexpr int kWaitCursorFrames = 18;

struct ControlItem {
  Sprite* sprite = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  ClipRect rect3;  // in 3-byte pixel units of the bar's buffer
  ClipRect rect4;  // in 4-byte pixel units
};

struct ControlBar {
  std::atomic<uint32_t> ControlBarEnabled{0};
  ControlItem bar;
  ControlItem sliderTrack;
  ControlItem sliderKnob;
  ControlItem skipAuto[15];
  ControlItem normal[2];
  ControlItem speed[12];
  ControlItem save[3];
  ControlItem load[3];
  ControlItem button1;
  ControlItem button2;
  ControlItem animation[7];
  ControlItem waitAnimation[3];
  Sprite* waitCursor[kWaitCursorFrames] = {};
  // Animation state.
  uint32_t animationFrame = 0;
  uint32_t waitFrame = 0;
  uint32_t cursorFrame = 0;
  uint32_t skipAutoFrame = 0;
  uint32_t lastAnimationStep = 0;
  uint32_t lastSkipAutoStep = 0;
  uint32_t sliderShown = 0;
  uint32_t saveShown = 0;
  uint32_t loadShown = 0;
  // Hooks: the tick, the animation (AnimateControlBar or WaitCursorTick) and the cursor.
  std::atomic<void (*)()> tickHook{nullptr};
  std::atomic<void (*)()> animationHook{nullptr};
  std::atomic<void (*)()> cursorHook{nullptr};
};

extern ControlBar gControlBar;

// Main thread, start-up. 1 when loaded or disabled; 0 when a picture of an enabled bar cannot
// be loaded (what was loaded is released).
int LoadControlBar();
// Main thread, teardown. Releases every picture; harmless when disabled.
void ReleaseControlBar();
// Script thread. 1. Switches the animation to the wait cursor (when enabled).
int BeginWaitCursor();
// Script thread. Puts the normal animation back.
void EndWaitCursor();

// 1 when the value of the menu section's "enable" key turns the bar on: exactly "true" in
// any letter case.
int IsControlBarEnableValue(const char* value);

// The hook routines. Nothing draws the bar on this platform (it has no window of its own), so
// they keep the frame counters going and draw nothing.
void TickControlBar();
void AnimateControlBar();
void WaitCursorTick();
void DrawWaitCursor();
