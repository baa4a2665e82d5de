/*
 * Builds, multiplies and inverts the matrices behind sprite and cube placement, and turns
 * axis-angle rotations into quaternions and those into matrices. The double functions serve one
 * chain and the single-precision ones another; nothing here converts between the two. A usual path
 * is QuaternionRotationAxis, then QuaternionThen to chain turns, then MatrixFromQuaternion, whose
 * result MatrixMultiply4f joins with scaling and translation. No state is kept between calls.
 * Watch the units: MatrixRotationXYZ takes degrees, the other angle parameters are radians.
 */
#include "graphics/matrix.h"

#include <cmath>

namespace {
constexpr double kDegree = 3.141592653589793 / 180;
}

Matrix4 MatrixIdentity4() {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

void MatrixCopy4(const Matrix4* source, Matrix4* destination) {
  if (source && destination) *destination = *source;
}

void MatrixMultiply4(const Matrix4* left, const Matrix4* right, Matrix4* result) {
  if (!left || !right || !result) return;
  // The product is gathered in a local and copied out last, so an operand that result also points
  // to stays intact while it is still being read.
  Matrix4 r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += left->m[i][k] * right->m[k][j];
      r.m[i][j] = sum;
    }
  }
  *result = r;
}

// The three rotations are multiplied out by hand. With a = b = 0 and c = 90 the first row is about
// (0, -1, 0), so the point (1, 0, 0) moves to (0, -1, 0).
Matrix4 MatrixRotationXYZ(double a, double b, double c) {
  const double sa = std::sin(a * kDegree), ca = std::cos(a * kDegree);
  const double sb = std::sin(b * kDegree), cb = std::cos(b * kDegree);
  const double sc = std::sin(c * kDegree), cc = std::cos(c * kDegree);
  Matrix4 r{};
  r.m[0][0] = cb * cc;
  r.m[0][1] = -cb * sc;
  r.m[0][2] = sb;
  r.m[1][0] = ca * sc + sa * sb * cc;
  r.m[1][1] = ca * cc - sa * sb * sc;
  r.m[1][2] = -sa * cb;
  r.m[2][0] = sa * sc - ca * sb * cc;
  r.m[2][1] = sa * cc + ca * sb * sc;
  r.m[2][2] = ca * cb;
  r.m[3][3] = 1;
  return r;
}

Matrix4f MatrixIdentity4f() {
  Matrix4f r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

Matrix4f MatrixMultiply4f(const Matrix4f& left, const Matrix4f& right) {
  Matrix4f r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += left.m[i][k] * right.m[k][j];
      r.m[i][j] = sum;
    }
  }
  return r;
}

Matrix4f MatrixScaling4f(float x, float y, float z) {
  Matrix4f r = MatrixIdentity4f();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

Matrix4f MatrixTranslation4f(float x, float y, float z) {
  Matrix4f r = MatrixIdentity4f();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

// Expects a quaternion of length 1 and does not normalise it. For (0, 0, 0.7071, 0.7071), a
// quarter turn about Z, the first row is about (0, 1, 0): the opposite sense to MatrixRotationXYZ.
Matrix4f MatrixFromQuaternion(const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4f r = MatrixIdentity4f();
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y + z * w);
  r.m[0][2] = 2 * (x * z - y * w);
  r.m[1][0] = 2 * (x * y - z * w);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z + x * w);
  r.m[2][0] = 2 * (x * z + y * w);
  r.m[2][1] = 2 * (y * z - x * w);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}

bool MatrixInverse4f(const Matrix4f& m, Matrix4f* result) {
  // Gauss-Jordan elimination with partial pivoting, in double for accuracy.
  double a[4][8];
  // The left half starts as m and the right half as the identity; the row steps that turn the left
  // half into the identity leave the inverse in the right.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m.m[i][j];
      a[i][j + 4] = i == j ? 1 : 0;
    }
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // Negated so that a NaN in the pivot place fails too, which a plain "too small" test would let
    // through.
    if (!(std::fabs(a[pivot][col]) > 1e-30)) return false;
    if (pivot != col) {
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
    }
    const double inv = 1 / a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      if (f == 0) continue;
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double v = a[i][j + 4];
      if (!std::isfinite(v)) return false;
      result->m[i][j] = static_cast<float>(v);
    }
  }
  return true;
}

Matrix4f MatrixPerspective4f(float fovY, float aspect, float zNear, float zFar) {
  const float yScale = 1 / std::tan(fovY / 2);
  const float xScale = yScale / aspect;
  Matrix4f r{};
  r.m[0][0] = xScale;
  r.m[1][1] = yScale;
  // With row vectors W becomes -z. A point at z = -zNear gets Z = 0 and so depth 0; one at z =
  // -zFar gets Z = W = zFar and so depth 1. zNear and zFar must differ.
  r.m[2][2] = zFar / (zNear - zFar);
  r.m[2][3] = -1;
  r.m[3][2] = zNear * zFar / (zNear - zFar);
  return r;
}

Quaternion QuaternionIdentity() { return {0, 0, 0, 1}; }

Quaternion QuaternionRotationAxis(float ax, float ay, float az, float angle) {
  const float length = std::sqrt(ax * ax + ay * ay + az * az);
  // A zero or NaN length has no direction to divide by, so it means no rotation.
  if (!(length > 0)) return QuaternionIdentity();
  const float s = std::sin(angle / 2) / length;
  return {ax * s, ay * s, az * s, std::cos(angle / 2)};
}

// The result is not normalised: its length is the product of both lengths, so rounding can build
// up over a long chain of turns.
Quaternion QuaternionThen(const Quaternion& a, const Quaternion& b) {
  // The Hamilton product b a: rotating by a and then by b.
  return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
          b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}
