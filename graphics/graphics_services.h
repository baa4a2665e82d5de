// What the foundation, the script engine and the scene objects need of the graphics
// subsystem: the device and the presenter, the dirty rectangle and frame pacing, sprites and
// their geometry, blend selection, drawing, point generators and named effects.
//
// Threads and locks: the device, presenter and display-mode calls run on the main thread;
// everything that touches sprites, the dirty rectangle or the snapshots runs under SceneLock
// (the render thread holds it for a whole frame). The point generators and BoxBlur32 are pure.
//
// Until the graphics subsystem exists, graphics_standins.cpp answers every call with the
// documented failure or a neutral result.
#pragma once

#include <atomic>
#include <cstdint>

struct CpuImage;
struct CubeComponent;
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
void StopRenderWorkers();        // harmless when none run
void SelectPresentPath(int fullScreen);
void ToggleDisplayMode(uint32_t window);

// A rectangle as the canvases and sprites keep it.
struct ClipRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The area changed since the last present, within 0..800 x 0..600; all four -1 is empty.
// SceneLock.
struct DirtyRectRecord {
  int32_t left = -1;
  int32_t top = -1;
  int32_t right = -1;
  int32_t bottom = -1;
};
extern DirtyRectRecord DirtyRect;
extern std::atomic<uint32_t> FrameDrawn;     // a draw obtained the back buffer since the last present
extern std::atomic<uint32_t> LastFrameTime;  // clock time of the last presented frame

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
struct Sprite;
void InvalidateSprite(Sprite* sprite);
void PresentFrame(int force);
void PaceFrame();
void CaptureScreenSnapshots();  // SceneLock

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

// Sprites and geometry.
constexpr uint32_t BlendNormal = 0x101;
constexpr uint32_t BlendAdd = 2;
constexpr uint32_t BlendSub = 3;
constexpr uint32_t BlendOverlay = 4;
constexpr uint32_t BlendMultiply = 5;
constexpr uint32_t BlendSmoothFlag = 0x1000;
constexpr int kSpriteSpanRows = 600;

struct SpriteSpan {
  int16_t left = 0;
  int16_t right = 0;
  int32_t u = 0;   // 16.16
  int32_t v = 0;   // 16.16
  int32_t du = 0;  // 16.16
};

// The fields up to pivot are stored by the scene snapshot, in this order.
struct SpriteGeometry {
  uint32_t vertexCount = 0;
  double vertices[4][3] = {};
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t texCoords[4][2] = {};
  int16_t pointX[4] = {};
  int16_t pointY[4] = {};
  double position[3] = {};  // the depth is the priority under a camera
  double angles[3] = {};
  int32_t anglesInt[3] = {};
  int32_t scales[3] = {};  // 1/1000
  double pivot[3] = {};
  SpriteSpan spans[kSpriteSpanRows] = {};
  SpriteGeometry* canvasProjection = nullptr;
};

struct Sprite {
  SceneObject* owner = nullptr;
  uint32_t ownsImage = 0;
  uint32_t blendMode = BlendNormal;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t alpha = 255;
  ClipRect* canvasRect = nullptr;  // into a CanvasRecord (3-byte units)
  ClipRect* clipRect = nullptr;    // into a CanvasRecord (4-byte units)
  SpriteGeometry geometry;
  CpuImage* image = nullptr;
  CpuImage* renderTarget = nullptr;  // null: the screen
  int (*drawOpaque)(Sprite* sprite, int flags, const DirtyRectRecord* area) = nullptr;
  // Called with the address of the pointer that holds the sprite; clears it.
  void (*release)(Sprite** holder) = nullptr;
};

Sprite* AllocSprite();
Sprite* CreateSpriteFromFile(const char* imageName);
Sprite* CreateBlankSprite(int32_t width, int32_t height, uint32_t colour, uint8_t alpha);
Sprite* CreateSpriteForImage(CpuImage* image);
void ReleaseSprite(Sprite** holder);
void InitSpriteGeometry(SpriteGeometry* geometry, uint32_t width, uint32_t height);
struct CameraRecord;
void TransformSprite(SpriteGeometry* geometry, CameraRecord* camera, int rows, int32_t x, int32_t y);
int SetSpriteVertex(SpriteGeometry* geometry, const char* horizontal, const char* vertical,
                    uint32_t width, uint32_t height);
int SelectBlendRoutines(Sprite* sprite, uint32_t mode);
void UpdateCubeView(CubeComponent* cube);

// Drawing (SceneLock).
struct EffectState;
int DrawTexture(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, EffectState* effect);
int DrawTextureMasked(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, EffectState* effect);
void DrawMaskComponent(MaskComponent* mask, MaskComponent* parentMask);

// Point generators and small routines.
constexpr int kLinePointCapacity = 16000;
constexpr int32_t kLinePointUnused = -32768;
// Writes the 3D Bresenham line (both ends) into points, at most kLinePointCapacity triples;
// with null only counts. Returns the number of points of the line.
int LinePoints3D(int32_t (*points)[3], int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                 int32_t z1);
void BezierPoints(int32_t (*points)[3], int32_t x0, int32_t y0, int32_t cx1, int32_t cy1,
                  int32_t cx2, int32_t cy2, int32_t x1, int32_t y1, int count);
int RandomSeeded(int k);
void BoxBlur32(uint32_t* pixels, int32_t width, int32_t height);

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
