// What the foundation, the script engine and the scene objects need of the graphics
// subsystem: the device and the presenter, the dirty rectangle and frame pacing, sprites and
// their geometry, blend selection, drawing, point generators and named effects.
//
// Threads and locks: the device, presenter and display-mode calls run on the main thread;
// everything that touches sprites or the snapshots runs under SceneLock (the render thread
// holds it for a whole frame). The dirty rectangle has a mutex of its own, so any thread may
// invalidate. The point generators and BoxBlur32 are pure.
//
// What is not built yet is answered by graphics_standins.cpp with the documented failure or a
// neutral result.
#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/clip_rect.h"
#include "graphics/cube_view.h"
#include "graphics/geometry.h"
#include "graphics/sprite.h"
#include "graphics/sprite_transform.h"

struct CpuImage;
struct MaskComponent;
struct SceneObject;
struct RequestRecord;
struct TweenSlot;
class ByteCursor;

// Device, presenter and render workers.
int CreateDirect3DDevice();      // 1, or 0 (start-up ends)
void RestoreLostDevice();        // main thread, once per main-loop pass
int InitPresenter();             // 1, or 0 (start-up ends)
void ShutdownPresenter();        // harmless when never set up
// Teardown, main thread, after the engine is shut down: releases the 3D device, then the 3D
// object it was made from, and forgets both; harmless when none was made.
void ReleaseDirect3DDevice();
int InitRenderWorkers();         // every game start: 1, or 0 (the game start fails)
int StopRenderWorkers();         // 1; harmless when none run
int SelectPresentPath(int fullScreen);  // 1, or 0 when the chosen path cannot be set up
void ToggleDisplayMode(uint32_t window);

// The area changed since the last present: columns left up to right (exclusive), rows top up
// to bottom (inclusive). All four -1 when nothing changed. The presenter keeps the one
// DirtyRect under a mutex of its own (any thread may invalidate); this is a copy of it.
struct DirtyRectRecord {
  int32_t left = -1;
  int32_t top = -1;
  int32_t right = -1;
  int32_t bottom = -1;
};
DirtyRectRecord ReadDirtyRect();  // any thread
extern std::atomic<uint32_t> FrameDrawn;     // a draw obtained the back buffer since the last present
extern std::atomic<uint32_t> LastFrameTime;  // clock time of the last paced frame

constexpr int kFrameRateCount = 13;
constexpr int32_t FrameIntervalTable[kFrameRateCount] = {1,  2,  4,   8,   16,  20, 25,
                                                         33, 50, 100, 200, 250, 500};
constexpr double FrameRateTable[kFrameRateCount] = {960, 480, 240, 120, 60, 50, 40,
                                                    30,  20,  10,  5,   4,  2};
extern std::atomic<uint8_t> FrameRateIndex;  // 0..12, default 4

// The current frame interval in ms; an index out of range reads the last entry.
inline int32_t CurrentFrameInterval() {
  const uint8_t i = FrameRateIndex.load();
  return FrameIntervalTable[i < kFrameRateCount ? i : kFrameRateCount - 1];
}

void InvalidateScreenRect(int32_t x, int32_t y, int32_t width, int32_t height);
void InvalidateSprite(Sprite* sprite);
// Presents the dirty rectangle (only in states 256 and 400 unless forced) and paces the
// frame. Any thread: from one other than the main thread the picture is handed to the main
// thread, and the call returns once it is out or the game quits.
void PresentFrame(int force);
// Waits out the rest of the frame interval (16 ms divided by the play-speed factor); a quit
// or a change of engine state ends the wait early. Blocks only the calling thread.
void PaceFrame();
int CaptureScreenSnapshots();  // SceneLock; 1, or 0 when an image cannot be made

// The last composed frame with and without Hideable objects; null before the first capture.
extern CpuImage* ScreenSnapshot;
extern CpuImage* SceneSnapshot;

// The present path's operations (filled in one place per path).
struct PresentFunctionTable {
  void (*Present)();
  // The 800 x 600 back buffer, 32-bit BGRA pixels, 3,200 bytes per row; 1, or 0 when none.
  int (*GetBackBuffer)(uint32_t* width, uint32_t* height, uint32_t** pixels);
  void (*ReleaseBackBuffer)();
  void (*ClearBackBuffer)();
  int (*GetControlBarBuffer)(uint32_t* width, uint32_t* height, uint32_t** pixels);
  void (*PresentControlBar)();
};
extern PresentFunctionTable PresentFunctions;

// Sprites and geometry: graphics/sprite.h (the records, makers and release),
// graphics/sprite_transform.h (TransformSprite, SetSpriteVertex), graphics/cube_view.h
// (UpdateCubeView).
constexpr uint32_t BlendNormal = 0x101;
constexpr uint32_t BlendAdd = 2;
constexpr uint32_t BlendSub = 3;
constexpr uint32_t BlendOverlay = 4;
constexpr uint32_t BlendMultiply = 5;
constexpr uint32_t BlendSmoothFlag = 0x1000;
int SelectBlendRoutines(Sprite* sprite, uint32_t mode);

// Drawing (SceneLock). Into the back buffer (FrameDrawn set) or the sprite's render target,
// limited to the DirtyRect: 0 when nothing was drawn (null sprite, alpha 0, no back buffer;
// DrawTextureMasked without a transition), else the routine's result.
struct EffectState;
int DrawTexture(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, EffectState* effect);
int DrawTextureMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, EffectState* effect);
// The mask hook: redraws the component's mask buffer from its sprite when its redraw is
// above 0 (over a copy of the parent's buffer, or zeros) and clears redraw.
void DrawMaskComponent(MaskComponent* mask, MaskComponent* parentMask);

// Point generators and small routines: graphics/geometry.h.

// Named effects.
struct EffectState {
  uint32_t update = 1;  // 0 stops the per-frame updates (request keyword Passive)
};
using EffectCreateOp = EffectState* (*)(SceneObject* object, RequestRecord* request);
// Writes the effect state behind the object's record; 1, or 0 on failure.
using EffectSaveOp = int (*)(uint8_t** cursor, uint8_t* end, SceneObject* object);
// Reads the effect state from an untrusted snapshot; 1, or 0 (the record fails).
using EffectLoadOp = int (*)(ByteCursor* cursor, SceneObject* object);
EffectCreateOp FindEffectCreate(const char* effectName, SceneObject* object, RequestRecord* request);
EffectSaveOp FindEffectSave(const char* effectName);
EffectLoadOp FindEffectLoad(const char* effectName);
