// The component records a scene object points to: its canvas, camera, mask, process, slider
// and cube. Pictures, texts, sounds and movies are the other subsystems' records (Sprite,
// CpuImage, TextLayout, SoundChannel, MoviePlayer).
//
// Component convention: every component records its owner, the object that made it or was
// handed it at creation, and carries a destroy operation that takes the address of the
// object's pointer to it, frees what it holds and clears that pointer. An object shares its
// parent's canvas, mask and camera without owning them; releasing an object destroys only
// what it owns (object_deletion.h). The slider and cube are never shared and have no owner
// test.
//
// Threads and locks: components are made, changed and destroyed under SceneLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "foundation/memory_block.h"
#include "graphics/camera.h"
#include "graphics/graphics_services.h"

struct SceneObject;
struct MoviePlayer;
struct ScriptFrame;
struct CubeComponent;

// The area an object and its children draw into: the whole screen for every namespace root
// (RootCanvas), or the own canvas of a window object.
struct CanvasRecord {
  SceneObject* owner = nullptr;
  ClipRect rect;             // the window's own rectangle as created; all 0 for RootCanvas
  ClipRect bounds;
  ClipRect clip;
  ClipRect screenClip;       // the clip limited to the 800 x 600 screen
  ClipRect screenClip3;      // the screen clip in 3-bytes-per-pixel units
  ClipRect screenClip4;      // the screen clip in 4-bytes-per-pixel units
  SpriteGeometry* spanLink = nullptr;  // the geometry whose spans clip sprites drawn inside
  SpriteGeometry geometry;   // positions and turns the canvas
};

// The canvas of every namespace root; its owner is the root set up last. SceneLock.
extern CanvasRecord RootCanvas;

// Canvas records and cameras (graphics/camera.h) have no destroy operation: they are plain
// zeroed memory blocks, made and freed by these. Free clears the holder; a null holder or
// record does nothing.
CanvasRecord* AllocCanvasRecord();
void FreeCanvasRecord(CanvasRecord** holder);
Camera* AllocCamera();
void FreeCamera(Camera** holder);

// A component record in a zeroed memory block, its fields at their initial values; or null.
// Records made this way are freed with FreeBlock.
template <typename T>
T* NewComponentRecord() {
  void* block = AllocBlock(sizeof(T));
  return block ? new (block) T() : nullptr;
}

// The mask buffer of a mask or stencil object, through which its children are drawn.
struct MaskComponent {
  uint32_t bufferSize = 0;  // 800 x 600 x 4
  uint32_t redraw = 0;      // 1: rebuild the mask at the next hook call
  uint32_t mode = 0;
  SceneObject* owner = nullptr;
  uint32_t* pixels = nullptr;
  uint32_t** rows = nullptr;
  Sprite* sprite = nullptr;       // the image's sprite; the component owns it
  MoviePlayer* movie = nullptr;   // a movie mask's player (owned by the object, not here)
  int (*destroy)(MaskComponent** holder) = nullptr;
};

// The routine thread of a process object.
struct ProcessComponent {
  SceneObject* owner = nullptr;
  void* frameEvent = nullptr;  // the routine frame's event
  ScriptFrame* frame = nullptr;
  // Called with the object's namespace id (unused) and the holder's address.
  int (*destroy)(int32_t namespaceId, ProcessComponent** holder) = nullptr;
};

// The track and thumb of a scrollbar object; it owns the thumb sprite. The hover, dragging
// and enabled words are touched by the input poll as well as the render thread: atomics.
constexpr uint32_t SliderHorizontal = 0x1001;
constexpr uint32_t SliderVertical = 0x1002;
constexpr int32_t kSliderTrackPoints = 16000;
constexpr int32_t kSliderNoPoint = -32768;  // a track point not on the line; no pointer yet
struct SliderComponent {
  uint32_t orientation = 0;            // SliderHorizontal or SliderVertical
  std::atomic<uint32_t> hover{0};      // 16 while the thumb is under the pointer
  std::atomic<uint32_t> enabled{0};    // the step, page and end operations do nothing while 0
  std::atomic<uint32_t> dragging{0};   // the thumb follows the pointer while the button is held
  int32_t lastPointerX = 0;
  int32_t lastPointerY = 0;
  uint32_t lastIndex = 0;              // the last usable track point
  uint32_t position = 0;               // the thumb's track point, 0 .. lastIndex
  int32_t step = 0;                    // points per step
  int32_t trackLeft = 0, trackTop = 0, trackRight = 0, trackBottom = 0;
  int32_t (*trackPoints)[3] = nullptr;  // kSliderTrackPoints triples; unused ones kSliderNoPoint
  Sprite* thumb = nullptr;
  // What the bar does for a step, a page, the two ends and a drag of the thumb.
  int32_t (*stepBack)(SliderComponent* slider) = nullptr;
  int32_t (*stepForward)(SliderComponent* slider) = nullptr;
  int32_t (*pageBack)(SliderComponent* slider) = nullptr;
  int32_t (*pageForward)(SliderComponent* slider) = nullptr;
  int32_t (*end)(SliderComponent* slider) = nullptr;
  int32_t (*home)(SliderComponent* slider) = nullptr;
  int32_t (*drag)(SliderComponent* slider, int held) = nullptr;
  int (*destroy)(SliderComponent** holder) = nullptr;
};

// Releases a cube object's view, faces and sprite and clears the holder; 0 for a null holder
// or pointer. The cube (graphics/cube_view.h) carries no owner: nothing else points to it.
int DestroyCubeComponent(CubeComponent** holder);

// The seven slider operations a scrollbar starts with: each 1 when the thumb moved, else 0.
int32_t SliderStepBack(SliderComponent* slider);
int32_t SliderStepForward(SliderComponent* slider);
int32_t SliderPageBack(SliderComponent* slider);
int32_t SliderPageForward(SliderComponent* slider);
int32_t SliderEnd(SliderComponent* slider);
int32_t SliderHome(SliderComponent* slider);
int32_t SliderDrag(SliderComponent* slider, int held);
