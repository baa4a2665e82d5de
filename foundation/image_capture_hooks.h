// The one scene service the screen captures need before the scene system exists: redrawing
// every object into the back buffer. The scene system (or a test) sets the hook; null means
// the captures sample the back buffer as it stands.
//
// Written at start-up or by a test before other threads use it.
#pragma once

struct ImageCaptureHooks {
  // Redraws every scene object into the back buffer, leaving out Hideable objects when asked.
  // The caller holds SceneLock.
  void (*redrawAllObjects)(int skipHideable);
};

extern ImageCaptureHooks gImageCaptureHooks;
