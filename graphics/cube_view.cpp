/*
 * Builds a cube's matrices from its scale, position and angles in one pass. UpdateCubeView starts
 * from identity on each call, so world and rotation never drift over repeated updates; callers set
 * the fields first, then call it.
 */
#include "graphics/cube_view.h"

namespace {
constexpr float kRadiansPerDegree = 0.017453292f;
}

void UpdateCubeView(CubeComponent* cube) {
  if (!cube) return;
  Matrix4f world = MatrixIdentity4f();
  // Each new factor goes on the left, so the product ends as rotation times translation times
  // scale; reordering the steps gives another matrix.
  world = MatrixMultiply4f(MatrixScaling4f(cube->scale[0] / 1000.0f, cube->scale[1] / 1000.0f,
                                           cube->scale[2] / 1000.0f),
                           world);
  world = MatrixMultiply4f(MatrixTranslation4f(static_cast<float>(cube->x), static_cast<float>(cube->y),
                                               static_cast<float>(cube->z)),
                           world);
  Quaternion q = QuaternionIdentity();
  cube->rotationMatrix = MatrixIdentity4f();
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    const float radians = static_cast<float>(cube->angle[i]) * kRadiansPerDegree;
    // The turns accumulate in the order X, Y, Z; another order gives another orientation once two
    // angles are nonzero.
    q = QuaternionThen(q, QuaternionRotationAxis(axes[i][0], axes[i][1], axes[i][2], radians));
  }
  cube->rotation = q;
  const Matrix4f rotation = MatrixFromQuaternion(q);
  world = MatrixMultiply4f(rotation, world);
  cube->rotationMatrix = rotation;
  cube->world = world;
  // A world of scale 0 has no inverse: the last view stays.
  MatrixInverse4f(world, &cube->view);
  cube->projection = MatrixPerspective4f(static_cast<float>(cube->fieldOfView) * kRadiansPerDegree,
                                                     1.3333334f, 0.1f, 2000.0f);
  for (int i = 0; i < 3; ++i) cube->lastAngle[i] = cube->angle[i];
  cube->redraw = 1;
}
