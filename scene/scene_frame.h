// The frame counter every animation advances by, and the clearing of screen-capture images
// before a full redraw.
//
// Threads and locks: AdvanceFrameCounter touches only the counter it is given (the caller's
// lock guards it); ClearCaptureImages walks the shown scene under SceneLock.
#pragma once

#include <cstdint>

// Adds to a 16.16 frame counter: 65536 per frame interval of elapsed time since startTime,
// scaled by the play speed (1.0 in the system screen, 32.0 while skipping in the running
// state, else the play-speed factor) and by factor. In any other engine state the counter is
// left as it is. The sum is formed in 64 bits and held at 0xFFFFFFFF rather than wrapping, so
// a long pause at a high speed ends an animation instead of restarting it.
void AdvanceFrameCounter(uint32_t* counter, uint32_t factor, uint32_t startTime);

// Zeroes the pixels of every screen-capture image (flags word 0x115) of the shown scene, at
// most width x height x 4 bytes of each, so a capture drawn before it is taken shows black.
// SceneLock.
void ClearCaptureImages();
struct CpuImage;
// Zeroes the image's own width x height x 4 bytes when it is a screen-capture image; 1 when it
// was one.
int ClearCaptureImage(CpuImage* image);

constexpr uint16_t kCaptureImageFlags = 0x115;

struct DirtyRectRecord;
struct RenderListNode;

// The occlusion search: from the top of the shown scene down, the first opaque sprite that
// covers the whole of *dirty is where drawing starts (*clear 0: nothing below it shows).
// With clear given, opaque sprites that cover the full width of the rectangle above or below
// crop it: its top moves down (or its bottom up) and the object's first (or second) occlusion
// word records the rows taken, which the draw pass gives back before it draws that object.
// With no cover the start is the first node and *clear is 1 unless the rectangle is empty.
// A null clear searches a full-screen rectangle and crops nothing; dirty may then be null.
// Every object's occlusion words are cleared first. Null when the list is empty or the
// object system does not run. SceneLock.
RenderListNode* FindDrawStart(int* clear, DirtyRectRecord* dirty);
// The same search over the given area that crops nothing and leaves the occlusion words: the
// node drawing would start at if the area were dirty. Null as above. SceneLock.
RenderListNode* FindCoverStart(const DirtyRectRecord& area);
// 1 when the rectangle is not empty and no opaque sprite covers it, else 0. SceneLock.
int NeedsFullRedraw(const DirtyRectRecord& dirty);

struct SceneObject;
// Recomputes the bounds, clip, screen clip and derived clips of the object's own canvas from
// its position and its canvas geometry: the clip never reaches past the parent canvas's clip
// nor past the 800 x 600 screen. Then the first child, when it owns a canvas of its own,
// follows (and its mask hook runs). Nothing for an object without an own canvas. SceneLock.
void ComputeWindowBounds(SceneObject* object);
