// The parts of a scene object that the blend routines read besides its sprite: the mask
// component of a mask or stencil object (its 800 x 600 mask buffer) and the transition slot
// of a rule-image transition. Both belong to the scene objects and are made and changed under
// SceneLock; drawing only reads them.
#pragma once

#include <cstdint>

struct MoviePlayer;
struct SceneObject;
struct Sprite;

// The mask buffer of a mask or stencil object, through which its children are drawn.
struct MaskComponent {
  uint32_t bufferSize = 0;  // 800 x 600 x 4
  uint32_t redraw = 0;      // 1: rebuild the mask at the next hook call
  uint32_t mode = 0;        // 0 mask, 1 stencil
  SceneObject* owner = nullptr;
  uint32_t* pixels = nullptr;
  uint32_t** rows = nullptr;      // 600 rows of 800 mask pixels, top first
  Sprite* sprite = nullptr;       // the image's sprite; the component owns it
  MoviePlayer* movie = nullptr;   // a movie mask's player (owned by the object, not here)
  int (*destroy)(MaskComponent** holder) = nullptr;
};

// An animation slot of a scene object; the transition slot carries the rule map that the
// masked blend routines sweep.
struct TweenSlot {
  uint32_t active = 0;    // the slot may advance; set when rendering resumes
  uint32_t skipOnce = 0;  // a restored change swallows the next start of its kind
  int32_t ruleWidth = 0;  // bytes per row of the rule map (800)
  int32_t ruleHeight = 0; // rows of the rule map (600)
  const uint8_t* rulePixels = nullptr;  // one rule value per screen pixel
  const uint8_t* ruleLevels = nullptr;  // 256 levels, one per rule value, swept by the tick
};
