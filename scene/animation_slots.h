// The six animation slots of a scene object (fade, move, zoom, rotate, shake, transition) and
// its blur trail. Every slot begins with the same two words; the per-kind fields come with
// the animation setters and ticks. Until then the slot resets are stand-ins
// (scene_standins.cpp) that count their calls and free nothing, since no slot holds memory.
//
// Threads and locks: the slots are written under SceneLock (setters, the render thread).
#pragma once

#include <cstdint>

struct SceneObject;

struct TweenSlot {
  uint32_t active = 0;    // the slot may advance; set when rendering resumes
  uint32_t skipOnce = 0;  // a restored change swallows the next start of its kind
  // The transition slot's rule map, which the masked blend routines read.
  int32_t ruleWidth = 0;                // bytes per row of the rule map (800)
  int32_t ruleHeight = 0;               // rows of the rule map (600)
  const uint8_t* rulePixels = nullptr;  // one rule value per screen pixel
  const uint8_t* ruleLevels = nullptr;  // the level of each of the 256 rule values
};

// Trail copies of an object's sprite.
struct BlurTrail {
  uint32_t active = 0;
  void* copies = nullptr;  // a memory block of copy geometries, or null
};

// Frees the trail's copies and switches it off.
void ReleaseBlurTrail(BlurTrail* trail);

// Each puts its slot back to idle and frees what the slot holds.
void ResetFadeTween(SceneObject* object);
void ResetMoveTween(SceneObject* object);
void ResetZoomTween(SceneObject* object);
void ResetRotateTween(SceneObject* object);
void ResetShakeTween(SceneObject* object);
void ResetTransitionTween(SceneObject* object);
