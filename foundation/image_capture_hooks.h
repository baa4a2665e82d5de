// The presenter services the screen captures need, reached through one table of function
// pointers so the foundation does not depend on the graphics folder. The presenter (or a test)
// fills the table once before the captures are used; a null entry means "not available" and the
// capture that needs it fails (LoadImageFile then falls through to the file steps).
//
// The table is written at start-up or by a test before other threads use it.
#pragma once

#include <cstdint>

struct CpuImage;

struct ImageCaptureHooks {
  // The back buffer: width, height and pixels (blue, green, red, alpha; rows top-down, width x 4
  // bytes each). 1, or 0 when none is available. Every successful call is paired with
  // releaseBackBuffer. The caller has set the frame-drawn mark first.
  int (*getBackBuffer)(int32_t* width, int32_t* height, uint8_t** pixels);
  void (*releaseBackBuffer)();
  // Redraws every scene object into the back buffer, leaving out Hideable objects when asked.
  // The caller holds SceneLock.
  void (*redrawAllObjects)(int skipHideable);
  // Sets FrameDrawn: the back buffer was drawn outside the frame.
  void (*markFrameDrawn)();
  // The last composed frame with and without Hideable objects; null before the first capture.
  // The images stay the presenter's; callers copy them under ImageLoadLock or SceneLock.
  CpuImage* (*screenSnapshot)();
  CpuImage* (*sceneSnapshot)();
};

extern ImageCaptureHooks gImageCaptureHooks;
