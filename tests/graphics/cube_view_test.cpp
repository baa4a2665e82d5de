#include "graphics/cube_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectMatrixNear(const Matrix4f& got, const Matrix4f& expected, float tolerance, const char* label) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], expected.m[i][j], tolerance) << label << " [" << i << "][" << j << "]";
  }
}

// (x, y, z, 1) m.
std::array<float, 4> Apply(const Matrix4f& m, float x, float y, float z) {
  std::array<float, 4> r{};
  for (int j = 0; j < 4; ++j) r[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
  return r;
}

TEST(Quaternion, RotationsComposeLikeTheirMatrices) {
  const float half = 3.14159265f / 2;
  // A quarter turn about Z takes the x axis to the y axis (right-handed, row vectors).
  const auto z = Apply(MatrixFromQuaternion(QuaternionRotationAxis(0, 0, 1, half)), 1, 0, 0);
  EXPECT_NEAR(z[0], 0, 1e-6);
  EXPECT_NEAR(z[1], 1, 1e-6);
  // About X, y goes to z; the axis need not be of unit length.
  const auto x = Apply(MatrixFromQuaternion(QuaternionRotationAxis(5, 0, 0, half)), 0, 1, 0);
  EXPECT_NEAR(x[2], 1, 1e-6);
  const Quaternion a = QuaternionRotationAxis(1, 2, 3, 0.7f), b = QuaternionRotationAxis(-2, 0.5f, 1, 1.9f);
  ExpectMatrixNear(MatrixFromQuaternion(QuaternionThen(a, b)),
                   MatrixMultiply4f(MatrixFromQuaternion(a), MatrixFromQuaternion(b)), 1e-5f, "a then b");
}

TEST(CubeView, BuildsWorldViewAndProjection) {
  CubeComponent cube;
  cube.redraw = 0;
  cube.x = 10;
  cube.y = -20;
  cube.z = 30;
  cube.scale[0] = 2000;
  cube.angle[1] = 90;
  UpdateCubeView(&cube);
  EXPECT_EQ(cube.redraw, 1);
  EXPECT_EQ(cube.lastAngle[1], 90);
  // World: turn, then translate, then scale. (1, 0, 0) turns to (0, 0, -1) about Y, moves to
  // (10, -20, 29) and scales x by 2.
  const auto p = Apply(cube.world, 1, 0, 0);
  EXPECT_NEAR(p[0], 20, 1e-4);
  EXPECT_NEAR(p[1], -20, 1e-4);
  EXPECT_NEAR(p[2], 29, 1e-4);
  ExpectMatrixNear(MatrixMultiply4f(cube.world, cube.view), MatrixIdentity4f(), 1e-5f, "world view");
  ExpectMatrixNear(cube.rotationMatrix, MatrixFromQuaternion(cube.rotation), 0, "rotation");
  // 60 degrees, 4:3, depth 0.1 to 2000.
  const float yScale = 1 / std::tan(0.017453292f * 30);
  EXPECT_NEAR(cube.projection.m[1][1], yScale, 1e-5);
  EXPECT_NEAR(cube.projection.m[0][0], yScale / 1.3333334f, 1e-5);
  EXPECT_EQ(cube.projection.m[2][3], -1);
  const auto nearPoint = Apply(cube.projection, 0, 0, -0.1f), farPoint = Apply(cube.projection, 0, 0, -2000);
  EXPECT_NEAR(nearPoint[2] / nearPoint[3], 0, 1e-5);
  EXPECT_NEAR(farPoint[2] / farPoint[3], 1, 1e-5);

  // A flat cube has no inverse: the view stays as it was.
  const Matrix4f lastView = cube.view;
  cube.scale[2] = 0;
  UpdateCubeView(&cube);
  ExpectMatrixNear(cube.view, lastView, 0, "kept view");
  UpdateCubeView(nullptr);
}

}  // namespace
