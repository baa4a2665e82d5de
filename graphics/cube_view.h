// CubeComponent: the view of a cube object, a textured cube drawn by the 3D device into an
// 800 x 600 sprite. This record holds what the view is built from (field of view, position,
// angles, scale) and the matrices UpdateCubeView builds from them; the faces, their textures
// and the device resources join it with the cube object. Owned by the cube object, changed
// under SceneLock. The snapshot stores 32-bit words 2 to 5, 7 to 12, 19 to 21 and 22 to 24
// (counting from 1), so the first fields keep their places.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/matrix.h"

struct CubeComponent {
  int32_t redraw = 1;           // 1: render the faces again at the next draw
  int32_t fieldOfView = 60;     // degrees
  int32_t angleWhole[3] = {};   // the angles in whole degrees
  int32_t unused = 0;
  double angle[3] = {};         // degrees about X, Y and Z: what the view is built from
  double lastAngle[3] = {};     // the angles of the last UpdateCubeView
  int32_t x = 0;                // position
  int32_t y = 0;
  int32_t z = 0;
  int32_t scale[3] = {1000, 1000, 1000};  // 1/1000
  Quaternion rotation = {0, 0, 0, 1};
  Matrix4f world = MatrixIdentity4f();
  Matrix4f view = MatrixIdentity4f();
  Matrix4f rotationMatrix = MatrixIdentity4f();
  Matrix4f projection = MatrixIdentity4f();
};

static_assert(offsetof(CubeComponent, fieldOfView) == 4 && offsetof(CubeComponent, angle) == 24 &&
                  offsetof(CubeComponent, x) == 72 && offsetof(CubeComponent, scale) == 84,
              "the snapshot counts the cube's 32-bit words");

// Rebuilds world (rotation, then translation, then scale), view (the inverse of world; kept
// when world cannot be inverted), projection (right-handed perspective, aspect 4:3, depth
// 0.1 to 2000) and the rotation; copies the angles into lastAngle and sets redraw. Null does
// nothing.
void UpdateCubeView(CubeComponent* cube);
