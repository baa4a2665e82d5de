// Camera: the eye of a camera object. Every object below the camera projects its sprites
// through it (TransformSprite). Owned by the camera object, written by its creation and by the
// move and rotate animations, read by the transform; all under SceneLock.
#pragma once

#include <cstdint>

struct Camera {
  void* owner = nullptr;  // the camera object
  int32_t redraw = 0;     // set when the camera moved or turned, until its objects saw it
  int32_t initial[3] = {};  // the point the camera was made at
  int32_t x = 0;          // the eye now; z is also the focal distance of the perspective
  int32_t y = 0;
  int32_t z = 0;
  int32_t angle[3] = {};  // whole degrees about X, Y and Z
};
