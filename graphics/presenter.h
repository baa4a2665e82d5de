// The presenter: the 800 x 600 back buffer every frame is composed in, the DirtyRect of what
// changed since the last present, the present functions of the current path, frame pacing
// and the two screen snapshots. The declarations the other subsystems use are in
// graphics_services.h; these are the presenter's own records and the calls of the drawing
// and presenting code around it.
//
// Threads: InitPresenter, ShutdownPresenter and SelectPresentPath run on the main thread (the
// path switch under SceneLock). Drawing and presenting run on the render thread under
// SceneLock, and on the main thread. The DirtyRect has a mutex of its own, so any thread may
// invalidate; FrameDrawn and LastFrameTime are atomics. The picture itself is shown by the
// platform's presenter, which owns the window's renderer on the main thread: a present from
// another thread is handed over and returns once the picture is out (or at quit).
#pragma once

#include <cstdint>

#include "graphics/graphics_services.h"

namespace plat {
struct Event;
}

constexpr int32_t kScreenPixelsWide = 800;
constexpr int32_t kScreenPixelsHigh = 600;

// A 32-bit picture with two spare rows below its height: drawing and presenting may touch
// row height (the inclusive bottom of a DirtyRect clamped to the screen), and the rows stay
// addressable through rows. Rows are 4 x width bytes apart.
struct DibSurface {
  int32_t valid = 0;          // 1 once made
  int32_t width = 0;
  int32_t height = 0;
  int32_t size = 0;           // width x height x 4
  int32_t sizeWithSpare = 0;  // width x (height + 2) x 4
  uint32_t** rows = nullptr;  // height + 2 entries: row i at bits + width x i
  uint32_t* bits = nullptr;   // the first pixel of the top row
};

// A zeroed surface of width x height (1..16384 each), or null.
DibSurface* CreateDibSurface(uint32_t window, int32_t width, int32_t height);
// 1, or 0 for a null or invalid surface.
int FreeDibSurface(DibSurface* surface);

// The presenter's surfaces and steps; cleared at start-up and at shutdown.
struct Presenter {
  int32_t ready = 0;  // 1 after InitPresenter succeeded
  // 16.16 steps through the 800 x 600 picture per pixel of the full-screen display rectangle.
  int32_t ScaleStepX = 0;
  int32_t ScaleStepY = 0;
  DibSurface* CurrentBackSurface = nullptr;  // always BackBufferDib
  DibSurface* BackBufferDib = nullptr;
  DibSurface* ControlBarDib = nullptr;  // 460 x 30, made when the control-bar window exists
  DibSurface* TargetDib = nullptr;      // the display rectangle's size
};
extern Presenter gPresenter;

// The present functions of the paths. The scaled pair show the clamped DirtyRect through the
// platform, which scales the whole picture into the letter-boxed rectangle with the filter
// the path chose.
void PresentBitBlt();
void PresentScaledNearest();
void PresentScaledBilinear();
int GetBackBufferDib(uint32_t* width, uint32_t* height, uint32_t** pixels);
void ClearBackBufferDib();
// No-ops (0 and null outputs) while there is no ControlBarDib.
int GetControlBarBuffer(uint32_t* width, uint32_t* height, uint32_t** pixels);
void PresentControlBar();

// The drawing contract in one call: sets FrameDrawn, takes the back buffer and, when asked,
// copies the DirtyRect. 1, or 0 without a back buffer. UnlockBackBuffer gives it back.
int LockBackBufferForDraw(uint32_t* width, uint32_t* height, uint32_t** pixels, DirtyRectRecord* dirty);
void UnlockBackBuffer();

// FrameRateTable[FrameRateIndex]: 60.0.
double GetFrameRate();
// FrameRateIndex 4 and LastFrameTime now; 1.
int InitFrameTables();
// Any thread: nothing changed (the DirtyRect is empty).
void ClearDirtyRect();

// PresentFrame without the pacing: presents the dirty area (only in states 256 and 400 unless
// forced) and empties it unless it changed meanwhile. 1 when it presented, 0 in another state.
// A caller that holds SceneLock presents with this and paces (PaceFrame) after releasing it.
int PresentDirtyArea(int force);
// Waits up to ms for a quit or a change of engine state, through the pacing wait below; the
// frame's idle waits use it too.
uint32_t WaitFrameTime(uint32_t ms);
// Moves the DirtyRect's top and bottom rows by the given amounts without counting as a change
// (a present still empties it): the draw pass crops the rows covered by opaque sprites and
// gives them back before drawing the cover. Nothing while it is empty.
void ShiftDirtyRows(int32_t topBy, int32_t bottomBy);

// Tests: the wait PaceFrame uses (null: WaitEngineEvents), so pacing can be read on the fake
// clock without racing it.
using PaceWaitFunction = uint32_t (*)(uint32_t mask, plat::Event* extra, uint32_t timeoutMs);
void SetPaceWaitForTests(PaceWaitFunction wait);
